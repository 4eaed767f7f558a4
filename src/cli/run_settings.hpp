#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/environment.hpp"

class OptionMatches;

enum class IgnoredSelection { not_ignored, include_ignored, only_ignored };
enum class ColorChoice { auto_, always, never };
enum class ReportFormat { pretty, terse, json, junit };

// Two durations in whole milliseconds, warn never above critical.
struct LimitPair {
    std::uint64_t warn_ms;
    std::uint64_t critical_ms;
    friend auto operator==(const LimitPair&, const LimitPair&) -> bool = default;
};

struct TimeLimits {
    bool fail_on_excess = false;
    LimitPair unit_limits{50, 100};
    LimitPair integration_limits{500, 1000};
    LimitPair documentation_limits{500, 1000};
    friend auto operator==(const TimeLimits&, const TimeLimits&) -> bool = default;
};

// Everything the command line and the environment decide, built once, read-only after.
// Texts are views into the argument vector, which lives as long as the process.
struct RunSettings {
    bool list_only = false;
    std::vector<std::string_view> filters;
    bool exact_match = false;
    std::vector<std::string_view> skip_filters;
    IgnoredSelection ignored_selection = IgnoredSelection::not_ignored;
    bool select_tests = true;
    bool select_benchmarks = false;
    std::optional<std::string> log_file;
    bool capture_off = false;
    ColorChoice color_choice = ColorChoice::auto_;
    ReportFormat report_format = ReportFormat::pretty;
    bool shuffle = false;
    std::optional<std::uint64_t> given_seed;
    std::optional<std::uint64_t> thread_count;
    std::optional<TimeLimits> time_limits;
    bool fail_fast = false;
    bool force_in_process = false;
    bool exclude_should_panic = false;
    bool show_output = false;
    friend auto operator==(const RunSettings&, const RunSettings&) -> bool = default;
};

// Names of the environment variables that stand in for options.
inline constexpr std::string_view kUnstableVariable = "HARNESS_UNSTABLE";
inline constexpr std::string_view kCaptureVariable = "HARNESS_NOCAPTURE";
inline constexpr std::string_view kShuffleVariable = "HARNESS_SHUFFLE";
inline constexpr std::string_view kShuffleSeedVariable = "HARNESS_SHUFFLE_SEED";
inline constexpr std::string_view kUnitTimeVariable = "HARNESS_UNIT_TIME";
inline constexpr std::string_view kIntegrationTimeVariable = "HARNESS_INTEGRATION_TIME";
inline constexpr std::string_view kDocTimeVariable = "HARNESS_DOC_TIME";

// Derives the settings from the option matches and the environment, in the documented
// order of checks: the first failing check decides and nothing after it runs. Returns the
// error message (no prefix, no line end) on failure; malformed stand-in variables stop the
// process with a fatal report instead. Writes the `--logfile` deprecation warning last.
[[nodiscard]] auto derive_run_settings(const OptionMatches& matches, const Environment& env)
    -> std::expected<RunSettings, std::string>;
