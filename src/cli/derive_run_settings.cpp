#include "cli/derive_run_settings.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/fatal.hpp"
#include "base/fill.hpp"
#include "base/number_text.hpp"
#include "base/output.hpp"
#include "base/variable_names.hpp"
#include "cli/grammar.hpp"
#include "cli/number.hpp"
#include "cli/option_table.hpp"

namespace {

// The messages, filled with option names from the table and with the offending values.
constexpr std::string_view kNotNightly = "the option `{}` is only accepted on the nightly compiler";
constexpr std::string_view kUnknownUnstableValue = "Unrecognized option to `{}`";
constexpr std::string_view kNightlyOnly =
    "The \"{}\" {} is only accepted on the nightly compiler with -{} {}";
constexpr std::string_view kSeedNotANumber = "argument for --{} must be a number (error: {})";
constexpr std::string_view kMutuallyExclusive = "the options --{} and --{} are mutually exclusive";
constexpr std::string_view kThreadsNotANumber =
    "argument for --{} must be a number > 0 (error: {})";
constexpr std::string_view kThreadsZero = "argument for --{} must not be 0";
constexpr std::string_view kUnknownColour =
    "argument for --{} must be auto, always, or never (was {})";
constexpr std::string_view kUnknownFormat =
    "argument for --{} must be pretty, terse, json or junit (was {})";
constexpr std::string_view kLogFileDeprecated = "warning: `--{}` is deprecated";

// The fatal reports of malformed stand-in variables.
constexpr std::string_view kSeedVariableNotANumber = "{} is `{}`, should be a number.";
constexpr std::string_view kDurationWithoutComma =
    "Duration variable {} expected to have 2 numbers separated by comma, but got {}";
constexpr std::string_view kDurationNotANumber =
    "Duration value in variable {} is expected to be a number, but got {}";
constexpr std::string_view kWarnAboveCritical =
    "Test execution warn time should be less or equal to the critical time";

// The one value of `-Z` that turns unstable mode on.
constexpr std::string_view kUnstableOptions = "unstable-options";

// What the steps share: their two inputs, unstable mode once the first step has decided
// it, and the settings built so far.
struct Derivation {
    Derivation(const OptionMatches& given, const Environment& environment)
        : matches(given), env(environment) {}

    const OptionMatches& matches;
    const Environment& env;
    bool unstable = false;
    RunSettings settings;
};

using StepResult = std::expected<void, std::string>;

// `what` says what `name` is: "flag", "option" or "format".
auto nightly_only(std::string_view name, std::string_view what) -> std::unexpected<std::string> {
    return std::unexpected(
        fill(kNightlyOnly, {name, what, main_name(option("Z")), kUnstableOptions}));
}

// Unstable mode is on only with `-Z unstable-options` and the unstable-mode variable set;
// the variable is read only when `-Z` is given.
auto decide_unstable_mode(Derivation& d) -> StepResult {
    constexpr OptionId z = option("Z");
    const auto value = d.matches.value_of(z);
    if (!value) return {};
    if (!d.env.text(kUnstableVariable)) return std::unexpected(fill(kNotNightly, {main_name(z)}));
    if (*value != kUnstableOptions) {
        return std::unexpected(fill(kUnknownUnstableValue, {main_name(z)}));
    }
    d.unstable = true;
    return {};
}

// The flags that only unstable mode accepts, in the order they are checked, with the
// setting each one turns on; the two time options build the time limits instead.
struct NightlyFlag {
    OptionId id;
    bool RunSettings::*setting;
};

constexpr std::array kNightlyFlags{
    NightlyFlag{option("force-run-in-process"), &RunSettings::force_in_process},
    NightlyFlag{option("exclude-should-panic"), &RunSettings::exclude_should_panic},
    NightlyFlag{option("fail-fast"), &RunSettings::fail_fast},
    NightlyFlag{option("report-time"), nullptr},
    NightlyFlag{option("ensure-time"), nullptr},
};

auto read_nightly_flags(Derivation& d) -> StepResult {
    for (const NightlyFlag& flag : kNightlyFlags) {
        if (!d.matches.is_present(flag.id)) continue;
        if (!d.unstable) return nightly_only(main_name(flag.id), "flag");
        if (flag.setting != nullptr) d.settings.*flag.setting = true;
    }
    return {};
}

// Reached only in unstable mode when a time option is given: the check before has
// rejected them otherwise.
auto read_time_limits(Derivation& d) -> StepResult {
    const bool ensure_time = d.matches.is_present(option("ensure-time"));
    if (!ensure_time && !d.matches.is_present(option("report-time"))) return {};
    TimeLimits limits;
    limits.fail_on_excess = ensure_time;
    limits.unit_limits = time_limit_from(d.env, kUnitTimeVariable, limits.unit_limits);
    limits.integration_limits =
        time_limit_from(d.env, kIntegrationTimeVariable, limits.integration_limits);
    limits.documentation_limits =
        time_limit_from(d.env, kDocTimeVariable, limits.documentation_limits);
    d.settings.time_limits = limits;
    return {};
}

auto read_shuffle(Derivation& d) -> StepResult {
    constexpr OptionId shuffle = option("shuffle");
    if (d.matches.is_present(shuffle)) {
        if (!d.unstable) return nightly_only(main_name(shuffle), "flag");
        d.settings.shuffle = true;
    } else if (d.unstable) {
        d.settings.shuffle = switch_is_on(d.env, kShuffleVariable);
    }
    return {};
}

// The seed the shuffle-seed variable gives, if it is set; a value that is not a number
// stops the process.
auto seed_from(const Environment& env) -> std::optional<std::uint64_t> {
    const auto text = env.text(kShuffleSeedVariable);
    if (!text) return std::nullopt;
    const auto seed = parse_number(*text);
    if (!seed) fatal(fill(kSeedVariableNotANumber, {kShuffleSeedVariable, *text}));
    return *seed;
}

auto read_shuffle_seed(Derivation& d) -> StepResult {
    constexpr OptionId shuffle_seed = option("shuffle-seed");
    if (const auto text = d.matches.value_of(shuffle_seed)) {
        if (!d.unstable) return nightly_only(main_name(shuffle_seed), "option");
        const auto seed = parse_number(*text);
        if (!seed) {
            return std::unexpected(fill(kSeedNotANumber, {main_name(shuffle_seed), seed.error()}));
        }
        d.settings.given_seed = *seed;
    } else if (d.unstable) {
        d.settings.given_seed = seed_from(d.env);
    }
    return {};
}

// The options that take every value and combine with every other.
auto read_plain_options(Derivation& d) -> StepResult {
    RunSettings& s = d.settings;
    s.exact_match = d.matches.is_present(option("exact"));
    s.list_only = d.matches.is_present(option("list"));
    const auto skips = d.matches.values_of(option("skip"));
    s.skip_filters.assign(skips.begin(), skips.end());
    s.select_benchmarks = d.matches.is_present(option("bench"));
    if (s.select_benchmarks) s.select_tests = d.matches.is_present(option("test"));
    return {};
}

auto read_log_file(Derivation& d) -> StepResult {
    if (const auto path = d.matches.value_of(option("logfile"))) {
        d.settings.log_file = std::string(*path);
    }
    return {};
}

auto read_ignored_selection(Derivation& d) -> StepResult {
    constexpr OptionId include_ignored = option("include-ignored");
    constexpr OptionId ignored = option("ignored");
    const bool include = d.matches.is_present(include_ignored);
    const bool only = d.matches.is_present(ignored);
    if (include && only) {
        return std::unexpected(
            fill(kMutuallyExclusive, {main_name(include_ignored), main_name(ignored)}));
    }
    if (include) d.settings.ignored_selection = IgnoredSelection::include_ignored;
    if (only) d.settings.ignored_selection = IgnoredSelection::only_ignored;
    return {};
}

auto read_filters(Derivation& d) -> StepResult {
    const auto filters = d.matches.free_arguments();
    d.settings.filters.assign(filters.begin(), filters.end());
    return {};
}

// Either capture flag wins without the capture variable being read.
auto read_capture(Derivation& d) -> StepResult {
    d.settings.capture_off = d.matches.is_present(option("nocapture")) ||
                             d.matches.is_present(option("no-capture")) ||
                             switch_is_on(d.env, kCaptureVariable);
    return {};
}

auto read_thread_count(Derivation& d) -> StepResult {
    constexpr OptionId test_threads = option("test-threads");
    const auto text = d.matches.value_of(test_threads);
    if (!text) return {};
    const auto threads = parse_number(*text);
    if (!threads) {
        return std::unexpected(
            fill(kThreadsNotANumber, {main_name(test_threads), threads.error()}));
    }
    if (*threads == 0) return std::unexpected(fill(kThreadsZero, {main_name(test_threads)}));
    d.settings.thread_count = *threads;
    return {};
}

struct ColourValue {
    std::string_view text;
    ColourChoice choice;
};

constexpr std::array<ColourValue, 3> kColourValues{{
    {"auto", ColourChoice::auto_},
    {"always", ColourChoice::always},
    {"never", ColourChoice::never},
}};

auto read_colour_choice(Derivation& d) -> StepResult {
    constexpr OptionId color = option("color");
    const auto text = d.matches.value_of(color);
    if (!text) return {};
    for (const ColourValue& value : kColourValues) {
        if (*text == value.text) {
            d.settings.color_choice = value.choice;
            return {};
        }
    }
    return std::unexpected(fill(kUnknownColour, {main_name(color), *text}));
}

enum class Availability { always, unstable_only };

struct FormatValue {
    std::string_view text;
    ReportFormat format;
    Availability availability;
};

constexpr std::array<FormatValue, 4> kFormatValues{{
    {"pretty", ReportFormat::pretty, Availability::always},
    {"terse", ReportFormat::terse, Availability::always},
    {"json", ReportFormat::json, Availability::unstable_only},
    {"junit", ReportFormat::junit, Availability::unstable_only},
}};

// `--format` wins over `-q`, which alone means terse.
auto read_report_format(Derivation& d) -> StepResult {
    constexpr OptionId format = option("format");
    if (d.matches.is_present(option("quiet"))) d.settings.report_format = ReportFormat::terse;
    const auto text = d.matches.value_of(format);
    if (!text) return {};
    for (const FormatValue& value : kFormatValues) {
        if (*text != value.text) continue;
        if (value.availability == Availability::unstable_only && !d.unstable) {
            return nightly_only(value.text, "format");
        }
        d.settings.report_format = value.format;
        return {};
    }
    return std::unexpected(fill(kUnknownFormat, {main_name(format), *text}));
}

auto read_show_output(Derivation& d) -> StepResult {
    d.settings.show_output = d.matches.is_present(option("show-output"));
    return {};
}

// Written only once every check has passed, and never a failure of its own: a failed
// write of the warning must not fail the run.
auto warn_of_log_file(Derivation& d) -> StepResult {
    constexpr OptionId logfile = option("logfile");
    if (d.matches.is_present(logfile)) {
        (void)write_stderr(fill(kLogFileDeprecated, {main_name(logfile)}));
    }
    return {};
}

using Step = auto(*)(Derivation&) -> StepResult;

// The steps in the documented order. The first failure decides and no later step runs, so
// a step reads a variable only when every step before it has passed: a failing check leaves
// every later variable unread and no warning written.
constexpr std::array<Step, 15> kSteps{
    decide_unstable_mode, read_nightly_flags, read_time_limits,  read_shuffle,
    read_shuffle_seed,    read_plain_options, read_log_file,     read_ignored_selection,
    read_filters,         read_capture,       read_thread_count, read_colour_choice,
    read_report_format,   read_show_output,   warn_of_log_file,
};

}  // namespace

auto derive_run_settings(const OptionMatches& matches, const Environment& env)
    -> std::expected<RunSettings, std::string> {
    Derivation d(matches, env);
    for (const Step step : kSteps) {
        if (auto done = step(d); !done) return std::unexpected(std::move(done.error()));
    }
    return std::move(d.settings);
}

auto switch_is_on(const Environment& env, std::string_view name) -> bool {
    const auto value = env.text(name);
    return value && *value != "0";
}

auto time_limit_from(const Environment& env, std::string_view name, LimitPair fallback)
    -> LimitPair {
    const auto value = env.text(name);
    if (!value) return fallback;
    const std::size_t comma = value->find(',');
    if (comma == std::string_view::npos) fatal(fill(kDurationWithoutComma, {name, *value}));
    // Everything after the first comma is the critical part, so a second comma makes it
    // fail the number rule rather than being ignored.
    const std::string_view parts[2] = {value->substr(0, comma), value->substr(comma + 1)};
    std::uint64_t times[2] = {};
    for (int i = 0; i < 2; ++i) {
        const auto number = parse_number(parts[i]);
        if (!number) fatal(fill(kDurationNotANumber, {name, parts[i]}));
        times[i] = *number;
    }
    if (times[0] > times[1]) fatal(kWarnAboveCritical);
    return LimitPair{times[0], times[1]};
}

namespace {

constexpr std::string_view kShardNotANumber = "{} is `{}`, should be a number ({})";
constexpr std::string_view kShardIndexTooLarge = "{} is {}, should be below {} ({})";
constexpr std::string_view kShardVariableAlone = "{} is set without {}";

// A path or filter variable: its bytes when present and not empty.
auto nonempty_raw(const Environment& env, std::string_view name)
    -> std::optional<std::string_view> {
    const auto value = env.raw(name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

auto shard_number(std::string_view name, std::string_view value)
    -> std::expected<std::uint64_t, std::string> {
    const auto number = parse_number(value);
    if (!number) return std::unexpected(fill(kShardNotANumber, {name, value, number.error()}));
    return *number;
}

}  // namespace

auto derive_test_protocol(const Environment& env) -> std::expected<TestProtocol, std::string> {
    TestProtocol protocol;
    const auto total_text = env.raw(kTotalShardsVariable);
    const auto index_text = env.raw(kShardIndexVariable);
    if (total_text && !index_text) {
        return std::unexpected(
            fill(kShardVariableAlone, {kTotalShardsVariable, kShardIndexVariable}));
    }
    if (index_text && !total_text) {
        return std::unexpected(
            fill(kShardVariableAlone, {kShardIndexVariable, kTotalShardsVariable}));
    }
    if (total_text) {
        // The total first: an index is judged against it.
        const auto total = shard_number(kTotalShardsVariable, *total_text);
        if (!total) return std::unexpected(total.error());
        const auto index = shard_number(kShardIndexVariable, *index_text);
        if (!index) return std::unexpected(index.error());
        if (*index >= *total) {
            return std::unexpected(fill(
                kShardIndexTooLarge,
                {kShardIndexVariable, decimal(*index), kTotalShardsVariable, decimal(*total)}));
        }
        protocol.shard = ShardChoice{*index, *total};
    }
    protocol.shard_status_file = nonempty_raw(env, kShardStatusFileVariable);
    protocol.xml_output_file = nonempty_raw(env, kXmlOutputFileVariable);
    protocol.test_only = nonempty_raw(env, kTestOnlyVariable);
    protocol.premature_exit_file = nonempty_raw(env, kPrematureExitFileVariable);
    return protocol;
}
