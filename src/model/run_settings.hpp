#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class IgnoredSelection { not_ignored, include_ignored, only_ignored };
enum class ColourChoice { auto_, always, never };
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

// What a build system's test runner asks of a run through the environment. The paths and the
// filter are views into the environment, which lives as long as the process; an empty value
// counts as absent.
struct ShardChoice {
    std::uint64_t index = 0;  // below total
    std::uint64_t total = 1;
    friend auto operator==(const ShardChoice&, const ShardChoice&) -> bool = default;
};

struct TestProtocol {
    std::optional<ShardChoice> shard;
    std::optional<std::string_view> shard_status_file;
    std::optional<std::string_view> xml_output_file;
    std::optional<std::string_view> test_only;
    std::optional<std::string_view> premature_exit_file;
    friend auto operator==(const TestProtocol&, const TestProtocol&) -> bool = default;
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
    // Named `color_choice` after the `--color` option that sets it, as documented.
    ColourChoice color_choice = ColourChoice::auto_;
    ReportFormat report_format = ReportFormat::pretty;
    bool shuffle = false;
    std::optional<std::uint64_t> given_seed;
    std::optional<std::uint64_t> thread_count;
    std::optional<TimeLimits> time_limits;
    bool fail_fast = false;
    bool force_in_process = false;
    bool exclude_should_panic = false;
    bool show_output = false;
    // Set apart from the rest: read only for a run of a registry that holds tests.
    TestProtocol protocol;
    friend auto operator==(const RunSettings&, const RunSettings&) -> bool = default;
};
