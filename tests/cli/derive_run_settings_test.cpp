/*
 * Checks how derive_run_settings turns matched command-line options and environment variables into
 * RunSettings, and how switch_is_on, time_limit_from and derive_test_protocol each read their
 * variables. Every settings case splits a bar-separated command line with split_bars and matches
 * it with match_options. It then derives settings against a FakeEnvironment that records each
 * lookup, while FdCapture collects standard error. describe flattens the result to one line naming
 * only the fields that differ from the defaults. A row can therefore pin the outcome, the exact
 * sequence of variables read, and what reaches standard error. A malformed variable stops
 * derivation with a thrown FatalStop and a report on standard error, whereas a bad option comes
 * back as an error value.
 */
#include "cli/derive_run_settings.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "argument_views.hpp"
#include "bar_text.hpp"
#include "base/fatal.hpp"
#include "base/number_text.hpp"
#include "base/variable_names.hpp"
#include "cli/grammar.hpp"
#include "fake_environment.hpp"
#include "fd_capture.hpp"

namespace {

// Writes the warn time, then the critical time, in decimal, so a pair {50, 100} becomes "50,100";
// the three pairs of a time option are later joined with colons.
auto describe_limits(const LimitPair& pair) -> std::string {
    return decimal(pair.warn_ms) + "," + decimal(pair.critical_ms);
}

// The settings as one line naming only what differs from the defaults.
auto describe(const RunSettings& s) -> std::string {
    // Parts are collected in this fixed field order, not the order on the command line, so
    // "--skip|a|x" and "x|--skip|a" both read "filter=x skip=a".
    std::vector<std::string> parts;
    if (s.list_only) parts.emplace_back("list");
    for (std::string_view filter : s.filters) parts.push_back("filter=" + std::string(filter));
    if (s.exact_match) parts.emplace_back("exact");
    for (std::string_view skip : s.skip_filters) parts.push_back("skip=" + std::string(skip));
    // The two ignored selections are tested separately; the table expects at most one of them,
    // because giving both options is an error.
    if (s.ignored_selection == IgnoredSelection::include_ignored) {
        parts.emplace_back("include-ignored");
    }
    if (s.ignored_selection == IgnoredSelection::only_ignored) parts.emplace_back("only-ignored");
    // Tests are selected by default, so only their absence is named; "--bench" alone gives
    // "no-tests benchmarks", while "--bench|--test" keeps tests and gives "benchmarks".
    if (!s.select_tests) parts.emplace_back("no-tests");
    if (s.select_benchmarks) parts.emplace_back("benchmarks");
    // The log file is optional rather than empty-by-default, so an empty path given on the command
    // line still appears, as "logfile=".
    if (s.log_file) parts.push_back("logfile=" + *s.log_file);
    if (s.capture_off) parts.emplace_back("capture-off");
    // Auto colour and the pretty format are the defaults, so they add nothing to the line.
    if (s.color_choice == ColourChoice::always) parts.emplace_back("color=always");
    if (s.color_choice == ColourChoice::never) parts.emplace_back("color=never");
    if (s.report_format == ReportFormat::terse) parts.emplace_back("terse");
    if (s.report_format == ReportFormat::json) parts.emplace_back("json");
    if (s.report_format == ReportFormat::junit) parts.emplace_back("junit");
    if (s.shuffle) parts.emplace_back("shuffle");
    // The seed is optional, so a given seed of 0 would still be named; only its absence leaves no
    // part.
    if (s.given_seed) parts.push_back("seed=" + decimal(*s.given_seed));
    if (s.thread_count) parts.push_back("threads=" + decimal(*s.thread_count));
    // Present only when a time option was given; fail_on_excess picks the ensure-time or
    // report-time label, followed by the unit, integration and documentation pairs, e.g.
    // "report-time=50,100:500,1000:500,1000".
    if (s.time_limits) {
        const TimeLimits& t = *s.time_limits;
        parts.push_back(std::string(t.fail_on_excess ? "ensure-time=" : "report-time=") +
                        describe_limits(t.unit_limits) + ":" +
                        describe_limits(t.integration_limits) + ":" +
                        describe_limits(t.documentation_limits));
    }
    if (s.fail_fast) parts.emplace_back("fail-fast");
    if (s.force_in_process) parts.emplace_back("in-process");
    if (s.exclude_should_panic) parts.emplace_back("exclude-should-panic");
    if (s.show_output) parts.emplace_back("show-output");
    // Joined with single spaces; all-default settings give the empty string, which is what the
    // outcome column holds for a plain successful run.
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// The three observable results of one derivation, compared column by column against a table row.
struct Derived {
    std::string outcome;  // the description, "error: ..." or "fatal"
    // The variables looked up, in the form FakeEnvironment::reads returns, which the tables write
    // bar-separated.
    std::string reads;
    // Everything written to standard error while settings were derived.
    std::string error_output;
};

// Runs one case end to end: grammar pass, derivation against the fake environment, then collection
// of lookups and standard error. A settings error and a fatal stop are kept distinct in the
// outcome.
auto derive(std::string_view command_line, std::string_view environment) -> Derived {
    const std::vector<std::string> args = split_bars(command_line);
    const FakeEnvironment env(environment);
    auto matches = match_options(views(args));
    // A grammar failure returns before derivation starts, so nothing is looked up and nothing is
    // captured; the settings tables have no such row.
    if (!matches) return {"grammar error: " + matches.error(), "", ""};
    Derived derived;
    // Capture starts before derivation so that both the log-file warning and a fatal report land
    // in error_output; it is finished only after reads have been taken.
    FdCapture error_output(STDERR_FILENO);
    // A fatal stop arrives as an exception rather than an error value, so it is caught here and
    // turned into "fatal" instead of ending the test.
    try {
        auto settings = derive_run_settings(*matches, env);
        derived.outcome = settings ? describe(*settings) : "error: " + settings.error();
    } catch (const FatalStop&) {
        derived.outcome = "fatal";
    }
    // Taken after a fatal stop too, so the lookups show how far derivation got, e.g.
    // "HARNESS_UNSTABLE|HARNESS_UNIT_TIME" when the unit time variable is malformed.
    derived.reads = env.reads();
    derived.error_output = error_output.finish();
    return derived;
}

// The variable setting that, together with "-Z unstable-options" on the command line, turns
// unstable mode on.
constexpr std::string_view kUnstable = "HARNESS_UNSTABLE=1";
// What a successful run in unstable mode looks up, without and with a time option.
constexpr std::string_view kUnstableRunReads =
    "HARNESS_UNSTABLE|HARNESS_SHUFFLE|HARNESS_SHUFFLE_SEED|HARNESS_NOCAPTURE";
// The three time variables are read after the unstable variable and before the shuffle variables,
// in unit, integration, documentation order.
constexpr std::string_view kTimedRunReads =
    "HARNESS_UNSTABLE|HARNESS_UNIT_TIME|HARNESS_INTEGRATION_TIME|HARNESS_DOC_TIME|"
    "HARNESS_SHUFFLE|HARNESS_SHUFFLE_SEED|HARNESS_NOCAPTURE";

// One row: bar-separated arguments, bar-separated NAME=value settings, and the outcome as describe
// writes it, as "error: " plus the message, or as "fatal".
struct SettingsCase {
    std::string_view args;
    std::string_view environment;
    std::string_view outcome;
    // Every variable looked up, in order.
    std::string_view reads;
};

// Unstable mode on: "-Z unstable-options" with the unstable-mode variable set.
#define UNSTABLE_ARGS "-Z|unstable-options|"

// The rows pin an order of checks. -Z is judged first, reading only HARNESS_UNSTABLE; any readable
// value, even "0" or empty, counts as set. Next come the nightly-only options, then the ignored
// exclusivity, neither reading anything. Unstable mode then reads the time variables, the shuffle
// variable and the seed, where a bad --shuffle-seed stops before HARNESS_NOCAPTURE. After the
// capture variable come the thread count, colour and format checks, in that order. A flag replaces
// its variable, which is then never read.
constexpr auto kSettingsCases = std::to_array<SettingsCase>({
    // Defaults: only the capture variable is consulted.
    {"", "", "", "HARNESS_NOCAPTURE"},
    {"", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE=1|HARNESS_SHUFFLE_SEED=abc|HARNESS_UNIT_TIME=x", "",
     "HARNESS_NOCAPTURE"},

    // Capture: the switch rule, and the flags win without reading the variable.
    {"", "HARNESS_NOCAPTURE=0", "", "HARNESS_NOCAPTURE"},
    {"", "HARNESS_NOCAPTURE=1", "capture-off", "HARNESS_NOCAPTURE"},
    {"", "HARNESS_NOCAPTURE=no", "capture-off", "HARNESS_NOCAPTURE"},
    {"", "HARNESS_NOCAPTURE=", "capture-off", "HARNESS_NOCAPTURE"},
    {"", "HARNESS_NOCAPTURE=\xFF", "", "HARNESS_NOCAPTURE"},
    {"--no-capture", "HARNESS_NOCAPTURE=0", "capture-off", ""},
    {"--nocapture", "", "capture-off", ""},
    {"--nocapture|--no-capture", "", "capture-off", ""},

    // Formats.
    {"-q", "", "terse", "HARNESS_NOCAPTURE"},
    {"-q|--format|pretty", "", "", "HARNESS_NOCAPTURE"},
    {"--format=terse", "", "terse", "HARNESS_NOCAPTURE"},
    {"-q|--format|json", "",
     "error: The \"json\" format is only accepted on the nightly compiler with -Z unstable-options",
     "HARNESS_NOCAPTURE"},
    {"--format=junit", "",
     "error: The \"junit\" format is only accepted on the nightly compiler with -Z "
     "unstable-options",
     "HARNESS_NOCAPTURE"},
    {"--format|JSON", "",
     "error: argument for --format must be pretty, terse, json or junit (was JSON)",
     "HARNESS_NOCAPTURE"},
    {"--format=", "", "error: argument for --format must be pretty, terse, json or junit (was )",
     "HARNESS_NOCAPTURE"},
    {"--format=xml|-q", "",
     "error: argument for --format must be pretty, terse, json or junit (was xml)",
     "HARNESS_NOCAPTURE"},

    // Colours.
    {"--color|always", "", "color=always", "HARNESS_NOCAPTURE"},
    {"--color=never", "", "color=never", "HARNESS_NOCAPTURE"},
    {"--color=auto", "", "", "HARNESS_NOCAPTURE"},
    {"--color=Always", "",
     "error: argument for --color must be auto, always, or never (was Always)",
     "HARNESS_NOCAPTURE"},
    {"--color= never", "",
     "error: argument for --color must be auto, always, or never (was  never)",
     "HARNESS_NOCAPTURE"},

    // Thread counts.
    {"--test-threads|+4", "", "threads=4", "HARNESS_NOCAPTURE"},
    {"--test-threads=18446744073709551615", "", "threads=18446744073709551615",
     "HARNESS_NOCAPTURE"},
    {"--test-threads|0", "", "error: argument for --test-threads must not be 0",
     "HARNESS_NOCAPTURE"},
    {"--test-threads|00", "", "error: argument for --test-threads must not be 0",
     "HARNESS_NOCAPTURE"},
    {"--test-threads|+0", "", "error: argument for --test-threads must not be 0",
     "HARNESS_NOCAPTURE"},
    {"--test-threads|-1", "",
     "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
     "string)",
     "HARNESS_NOCAPTURE"},
    {"--test-threads|", "",
     "error: argument for --test-threads must be a number > 0 (error: cannot parse integer from "
     "empty string)",
     "HARNESS_NOCAPTURE"},
    {"--test-threads|99999999999999999999", "",
     "error: argument for --test-threads must be a number > 0 (error: number too large to fit in "
     "target type)",
     "HARNESS_NOCAPTURE"},
    {"--test-threads| 4", "",
     "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
     "string)",
     "HARNESS_NOCAPTURE"},
    {"--test-threads|--list", "",
     "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
     "string)",
     "HARNESS_NOCAPTURE"},

    // Ignored selection.
    {"--include-ignored", "", "include-ignored", "HARNESS_NOCAPTURE"},
    {"--ignored", "", "only-ignored", "HARNESS_NOCAPTURE"},
    {"--include-ignored|--ignored", "",
     "error: the options --include-ignored and --ignored are mutually exclusive", ""},
    {"--ignored|--include-ignored", "",
     "error: the options --include-ignored and --ignored are mutually exclusive", ""},

    // Plain options.
    {"--skip|a|--skip|b|x|y", "", "filter=x filter=y skip=a skip=b", "HARNESS_NOCAPTURE"},
    {"|-", "", "filter= filter=-", "HARNESS_NOCAPTURE"},
    {"--bench", "", "no-tests benchmarks", "HARNESS_NOCAPTURE"},
    {"--bench|--test", "", "benchmarks", "HARNESS_NOCAPTURE"},
    {"--test", "", "", "HARNESS_NOCAPTURE"},
    {"--list|--exact|--show-output", "", "list exact show-output", "HARNESS_NOCAPTURE"},

    // Unstable mode.
    {"-Z|unstable-options", "", "error: the option `Z` is only accepted on the nightly compiler",
     "HARNESS_UNSTABLE"},
    {"-Z|foo", "", "error: the option `Z` is only accepted on the nightly compiler",
     "HARNESS_UNSTABLE"},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=\xFF",
     "error: the option `Z` is only accepted on the nightly compiler", "HARNESS_UNSTABLE"},
    {"-Z|foo", kUnstable, "error: Unrecognized option to `Z`", "HARNESS_UNSTABLE"},
    {"-Z|Unstable-Options", kUnstable, "error: Unrecognized option to `Z`", "HARNESS_UNSTABLE"},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=0", "", kUnstableRunReads},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=", "", kUnstableRunReads},
    {"-Z|foo|--color|bad|--format|xml", "",
     "error: the option `Z` is only accepted on the nightly compiler", "HARNESS_UNSTABLE"},

    // The nightly-only options without unstable mode, one by one; the variable alone does
    // not turn unstable mode on and is not even read.
    {"--force-run-in-process", kUnstable,
     "error: The \"force-run-in-process\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--exclude-should-panic", kUnstable,
     "error: The \"exclude-should-panic\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--fail-fast", kUnstable,
     "error: The \"fail-fast\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--report-time", kUnstable,
     "error: The \"report-time\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--ensure-time", kUnstable,
     "error: The \"ensure-time\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--shuffle", kUnstable,
     "error: The \"shuffle\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--shuffle-seed|7", kUnstable,
     "error: The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--shuffle-seed|x", kUnstable,
     "error: The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},

    // Precedence: the earliest check decides, whatever the order on the command line.
    {"--shuffle|--fail-fast", "",
     "error: The \"fail-fast\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--exclude-should-panic|--force-run-in-process", "",
     "error: The \"force-run-in-process\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--ensure-time|--report-time", "",
     "error: The \"report-time\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--shuffle-seed|1|--shuffle", "",
     "error: The \"shuffle\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--shuffle|--test-threads|0", "",
     "error: The \"shuffle\" flag is only accepted on the nightly compiler with -Z "
     "unstable-options",
     ""},
    {"--color|bad|--include-ignored|--ignored", "",
     "error: the options --include-ignored and --ignored are mutually exclusive", ""},
    {"--test-threads|0|--color|bad", "", "error: argument for --test-threads must not be 0",
     "HARNESS_NOCAPTURE"},
    {"--format|xml|--color|bad", "",
     "error: argument for --color must be auto, always, or never (was bad)", "HARNESS_NOCAPTURE"},
    {"--format|json|--test-threads|x", "",
     "error: argument for --test-threads must be a number > 0 (error: invalid digit found in "
     "string)",
     "HARNESS_NOCAPTURE"},
    {"--fail-fast|-Z|foo", "", "error: the option `Z` is only accepted on the nightly compiler",
     "HARNESS_UNSTABLE"},

    // Unstable mode: the options it unlocks.
    {UNSTABLE_ARGS "--format|json", kUnstable, "json", kUnstableRunReads},
    {UNSTABLE_ARGS "--format=junit|-q", kUnstable, "junit", kUnstableRunReads},
    {UNSTABLE_ARGS "--fail-fast|--force-run-in-process|--exclude-should-panic", kUnstable,
     "fail-fast in-process exclude-should-panic", kUnstableRunReads},

    // Time limits: read only with a time option, in unit, integration, documentation order.
    {UNSTABLE_ARGS "--report-time", kUnstable, "report-time=50,100:500,1000:500,1000",
     kTimedRunReads},
    {UNSTABLE_ARGS "--ensure-time",
     "HARNESS_UNSTABLE=1|HARNESS_UNIT_TIME=1,2|HARNESS_INTEGRATION_TIME=+3,+4|HARNESS_DOC_TIME=5,5",
     "ensure-time=1,2:3,4:5,5", kTimedRunReads},
    {UNSTABLE_ARGS "--report-time|--ensure-time", "HARNESS_UNSTABLE=1|HARNESS_DOC_TIME=0,7",
     "ensure-time=50,100:500,1000:0,7", kTimedRunReads},
    // A value that is not UTF-8 counts as unset: the kind's default, no fatal report.
    {UNSTABLE_ARGS "--report-time",
     "HARNESS_UNSTABLE=1|HARNESS_UNIT_TIME=\xFF|HARNESS_INTEGRATION_TIME=1,\xFF",
     "report-time=50,100:500,1000:500,1000", kTimedRunReads},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=1|HARNESS_UNIT_TIME=100|HARNESS_INTEGRATION_TIME=x",
     "", kUnstableRunReads},
    {UNSTABLE_ARGS "--report-time",
     "HARNESS_UNSTABLE=1|HARNESS_UNIT_TIME=100|HARNESS_INTEGRATION_TIME=x", "fatal",
     "HARNESS_UNSTABLE|HARNESS_UNIT_TIME"},
    {UNSTABLE_ARGS "--report-time", "HARNESS_UNSTABLE=1|HARNESS_INTEGRATION_TIME=100,50", "fatal",
     "HARNESS_UNSTABLE|HARNESS_UNIT_TIME|HARNESS_INTEGRATION_TIME"},
    {UNSTABLE_ARGS "--ensure-time", "HARNESS_UNSTABLE=1|HARNESS_DOC_TIME=50,100,200", "fatal",
     "HARNESS_UNSTABLE|HARNESS_UNIT_TIME|HARNESS_INTEGRATION_TIME|HARNESS_DOC_TIME"},

    // Shuffle and seed.
    {"-Z|unstable-options", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE=0", "", kUnstableRunReads},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE=", "shuffle", kUnstableRunReads},
    {UNSTABLE_ARGS "--shuffle", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE=0", "shuffle",
     "HARNESS_UNSTABLE|HARNESS_SHUFFLE_SEED|HARNESS_NOCAPTURE"},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE_SEED=+12", "seed=12",
     kUnstableRunReads},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE_SEED=abc", "fatal",
     "HARNESS_UNSTABLE|HARNESS_SHUFFLE|HARNESS_SHUFFLE_SEED"},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE_SEED=", "fatal",
     "HARNESS_UNSTABLE|HARNESS_SHUFFLE|HARNESS_SHUFFLE_SEED"},
    {"-Z|unstable-options", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE_SEED=\xFF", "", kUnstableRunReads},
    {UNSTABLE_ARGS "--shuffle-seed|7", "HARNESS_UNSTABLE=1|HARNESS_SHUFFLE_SEED=abc", "seed=7",
     "HARNESS_UNSTABLE|HARNESS_SHUFFLE|HARNESS_NOCAPTURE"},
    {UNSTABLE_ARGS "--shuffle-seed|18446744073709551615", kUnstable, "seed=18446744073709551615",
     "HARNESS_UNSTABLE|HARNESS_SHUFFLE|HARNESS_NOCAPTURE"},
    {UNSTABLE_ARGS "--shuffle-seed|18446744073709551616", kUnstable,
     "error: argument for --shuffle-seed must be a number (error: number too large to fit in "
     "target type)",
     "HARNESS_UNSTABLE|HARNESS_SHUFFLE"},
    {UNSTABLE_ARGS "--shuffle-seed=", kUnstable,
     "error: argument for --shuffle-seed must be a number (error: cannot parse integer from empty "
     "string)",
     "HARNESS_UNSTABLE|HARNESS_SHUFFLE"},
    {UNSTABLE_ARGS "--shuffle-seed=-1|--color=bad", kUnstable,
     "error: argument for --shuffle-seed must be a number (error: invalid digit found in string)",
     "HARNESS_UNSTABLE|HARNESS_SHUFFLE"},

    // The log file, taken as given; its warning comes only after every check passed.
    {"--logfile|out.txt", "", "logfile=out.txt", "HARNESS_NOCAPTURE"},
    {"--logfile=", "", "logfile=", "HARNESS_NOCAPTURE"},
    {"--logfile|out.txt|--color|bad", "",
     "error: argument for --color must be auto, always, or never (was bad)", "HARNESS_NOCAPTURE"},
    {"--logfile|out.txt|--ignored|--include-ignored", "",
     "error: the options --include-ignored and --ignored are mutually exclusive", ""},
});

#undef UNSTABLE_ARGS

// Each row is checked for outcome, lookups and standard error; the loop goes on after a failing
// row, so one run shows every broken row.
TEST(RunSettings, DerivedInOrderFromOptionsAndEnvironment) {
    for (const SettingsCase& c : kSettingsCases) {
        // Names the failing row's arguments and environment in any failure message, since all rows
        // share one test.
        SCOPED_TRACE(std::string(c.args) + " / " + std::string(c.environment));
        const Derived derived = derive(c.args, c.environment);
        EXPECT_EQ(derived.outcome, c.outcome);
        EXPECT_EQ(derived.reads, c.reads);
        // Standard error carries the warning after a success with a log file, the report of
        // a fatal stop, and nothing else.
        if (derived.outcome == "fatal") {
            // The fatal report is checked only for its panic-style header; its exact message is
            // covered by the fatal-case test below.
            EXPECT_NE(derived.error_output.find(" panicked at "), std::string::npos);
        } else if (derived.outcome.starts_with("logfile=")) {
            // An outcome starting with "logfile=" can only come from a success, since failures
            // start with "error: " or read "fatal".
            EXPECT_EQ(derived.error_output, "warning: `--logfile` is deprecated");
        } else {
            // Errors returned as values, and successes without a log file, must write nothing to
            // standard error.
            EXPECT_EQ(derived.error_output, "");
        }
    }
}

// A malformed environment and the message line its fatal report must contain.
struct FatalCase {
    std::string_view environment;
    std::string_view message;
};

// The time cases leave the seed unset and the seed cases leave the time variables unset, so each
// row trips only its own variable.
constexpr auto kFatalCases = std::to_array<FatalCase>({
    {"HARNESS_UNSTABLE=1|HARNESS_UNIT_TIME=100",
     "Duration variable HARNESS_UNIT_TIME expected to have 2 numbers separated by comma, but "
     "got 100"},
    {"HARNESS_UNSTABLE=1|HARNESS_INTEGRATION_TIME=100,50",
     "Test execution warn time should be less or equal to the critical time"},
    {"HARNESS_UNSTABLE=1|HARNESS_DOC_TIME=50,100,200",
     "Duration value in variable HARNESS_DOC_TIME is expected to be a number, but got 100,200"},
    {"HARNESS_UNSTABLE=1|HARNESS_SHUFFLE_SEED=abc",
     "HARNESS_SHUFFLE_SEED is `abc`, should be a number."},
    {"HARNESS_UNSTABLE=1|HARNESS_SHUFFLE_SEED=", "HARNESS_SHUFFLE_SEED is ``, should be a number."},
    {"HARNESS_UNSTABLE=1|HARNESS_SHUFFLE_SEED=-5",
     "HARNESS_SHUFFLE_SEED is `-5`, should be a number."},
});

TEST(RunSettings, MalformedVariablesStopWithAFatalReportNamingThem) {
    for (const FatalCase& c : kFatalCases) {
        SCOPED_TRACE(std::string(c.environment));
        // Unstable mode with a time option makes derivation read the time variables and then the
        // seed, so every row's variable is reached.
        const Derived derived = derive("-Z|unstable-options|--report-time", c.environment);
        EXPECT_EQ(derived.outcome, "fatal");
        // The message must sit on a line of its own, right after a line ending in a colon, not
        // merely appear somewhere in the report.
        EXPECT_NE(derived.error_output.find(":\n" + std::string(c.message) + "\n"),
                  std::string::npos)
            << derived.error_output;
    }
}

// A value of the shuffle variable and whether the switch rule treats it as on.
struct SwitchCase {
    std::string_view environment;
    bool on;
};

// Only an exact "0" turns the switch off, and an unset variable is off too. Lookalikes such as
// "00", " 0" and "false" count as on, and so does an empty value. A longer name does not match the
// variable.
constexpr auto kSwitchCases = std::to_array<SwitchCase>({
    {"", false},
    {"HARNESS_SHUFFLE=0", false},
    {"HARNESS_SHUFFLE=1", true},
    {"HARNESS_SHUFFLE=", true},
    {"HARNESS_SHUFFLE=no", true},
    {"HARNESS_SHUFFLE=00", true},
    {"HARNESS_SHUFFLE= 0", true},
    {"HARNESS_SHUFFLE=false", true},
    // A value that is not UTF-8 counts as no value at all.
    {"HARNESS_SHUFFLE=\xFF", false},
    {"HARNESS_SHUFFLES=1", false},
});

TEST(SwitchRule, OnForEveryValueButZero) {
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(std::string(c.environment));
        const FakeEnvironment env(c.environment);
        // switch_is_on takes the variable name, so the rule shown here for the shuffle variable is
        // the same one the settings table shows for the capture variable.
        EXPECT_EQ(switch_is_on(env, kShuffleVariable), c.on);
    }
}

// One value of the unit time variable and either the pair it gives or the fatal message it stops
// with.
struct TimeLimitCase {
    std::string_view environment;
    LimitPair limits;
    std::string_view fatal_message;  // empty when the variable gives `limits`
};

// The fallback differs from every pair a valid row gives, so a row that expects it proves the
// variable was ignored rather than parsed.
constexpr LimitPair kFallback{7, 9};
// Both parts accept the full unsigned 64-bit range; one digit more is reported as not a number.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The value is split at its first comma and each side parsed whole, so "50,100,200" fails on
// "100,200". A missing comma reports the whole value. A leading "+" is accepted, but a leading
// space is not. Equal warn and critical times pass, while a warn time above the critical time is
// fatal. An unreadable value gives the fallback.
constexpr auto kTimeLimitCases = std::to_array<TimeLimitCase>({
    {"", kFallback, ""},
    {"HARNESS_UNIT_TIME=\xFF,\xFF", kFallback, ""},
    {"HARNESS_UNIT_TIME=50,50", {50, 50}, ""},
    {"HARNESS_UNIT_TIME=+50,+100", {50, 100}, ""},
    {"HARNESS_UNIT_TIME=0,0", {0, 0}, ""},
    {"HARNESS_UNIT_TIME=500,2000", {500, 2000}, ""},
    {"HARNESS_UNIT_TIME=18446744073709551615,18446744073709551615", {kMax, kMax}, ""},
    {"HARNESS_UNIT_TIME=100",
     {},
     "Duration variable HARNESS_UNIT_TIME expected to have 2 numbers separated by comma, but "
     "got 100"},
    {"HARNESS_UNIT_TIME=",
     {},
     "Duration variable HARNESS_UNIT_TIME expected to have 2 numbers separated by comma, but "
     "got "},
    {"HARNESS_UNIT_TIME=100,50",
     {},
     "Test execution warn time should be less or equal to the critical time"},
    {"HARNESS_UNIT_TIME=50,100,200",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got 100,200"},
    {"HARNESS_UNIT_TIME=,100",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got "},
    {"HARNESS_UNIT_TIME=50,",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got "},
    // The warn part is read first.
    {"HARNESS_UNIT_TIME=x,y",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got x"},
    {"HARNESS_UNIT_TIME= 50,100",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got  50"},
    {"HARNESS_UNIT_TIME=50,99999999999999999999",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got "
     "99999999999999999999"},
});

// Both paths check standard error: a parsed pair writes nothing, and a fatal stop writes a
// panic-style report carrying the row's message on its own line.
TEST(TimeLimitRule, ReadsWarnAndCriticalOrStopsWithAFatalReport) {
    for (const TimeLimitCase& c : kTimeLimitCases) {
        SCOPED_TRACE(std::string(c.environment));
        const FakeEnvironment env(c.environment);
        // A fresh capture per row keeps one row's report out of the next row's check.
        FdCapture error_output(STDERR_FILENO);
        if (c.fatal_message.empty()) {
            EXPECT_EQ(time_limit_from(env, kUnitTimeVariable, kFallback), c.limits);
            EXPECT_EQ(error_output.finish(), "");
        } else {
            // The cast discards the result, which the call would otherwise warn about, since only
            // the throw matters here.
            EXPECT_THROW((void)time_limit_from(env, kUnitTimeVariable, kFallback), FatalStop);
            const std::string report = error_output.finish();
            EXPECT_NE(report.find(" panicked at "), std::string::npos) << report;
            EXPECT_NE(report.find(":\n" + std::string(c.fatal_message) + "\n"), std::string::npos)
                << report;
        }
        // Exactly one lookup happens whether the value is used, ignored or fatal.
        EXPECT_EQ(env.reads(), "HARNESS_UNIT_TIME");
    }
}

}  // namespace

namespace {

// A runner environment and either the protocol it gives or the error message derive_test_protocol
// returns.
struct ProtocolCase {
    std::string_view environment;
    TestProtocol protocol;
    std::string_view error;  // empty when the environment gives `protocol`
};

// Shard settings are judged in order: the total first, then the index, then the index against the
// total. An index without a total is an error even when the other variables are valid. These
// problems come back as error values, not fatal stops. Empty paths and filters count as unset.
const std::vector<ProtocolCase> kProtocolCases = {
    {"", {}, ""},
    {"TEST_TOTAL_SHARDS=3|TEST_SHARD_INDEX=2", {.shard = ShardChoice{2, 3}}, ""},
    {"TEST_TOTAL_SHARDS=1|TEST_SHARD_INDEX=0", {.shard = ShardChoice{0, 1}}, ""},
    // An empty path or filter is no path or filter at all.
    {"XML_OUTPUT_FILE=|TEST_SHARD_STATUS_FILE=/s|TESTBRIDGE_TEST_ONLY=|TEST_PREMATURE_EXIT_FILE=",
     {.shard_status_file = "/s"},
     ""},
    {"XML_OUTPUT_FILE=/x.xml|TESTBRIDGE_TEST_ONLY=a b|TEST_PREMATURE_EXIT_FILE=/p",
     {.xml_output_file = "/x.xml", .test_only = "a b", .premature_exit_file = "/p"},
     ""},
    // The total is judged first, then the index, then the index against the total.
    {"TEST_TOTAL_SHARDS=x|TEST_SHARD_INDEX=y",
     {},
     "TEST_TOTAL_SHARDS is `x`, should be a number (invalid digit found in string)"},
    {"TEST_TOTAL_SHARDS=2|TEST_SHARD_INDEX=y",
     {},
     "TEST_SHARD_INDEX is `y`, should be a number (invalid digit found in string)"},
    {"TEST_TOTAL_SHARDS=2|TEST_SHARD_INDEX=2",
     {},
     "TEST_SHARD_INDEX is 2, should be below TEST_TOTAL_SHARDS (2)"},
    {"TEST_SHARD_INDEX=0|XML_OUTPUT_FILE=/x.xml",
     {},
     "TEST_SHARD_INDEX is set without TEST_TOTAL_SHARDS"},
};

}  // namespace

// Unlike the settings variables, a bad runner variable is returned as an error value, so no
// capture is needed.
TEST(TestProtocol, ReadFromTheRunnersVariables) {
    for (const ProtocolCase& c : kProtocolCases) {
        SCOPED_TRACE(std::string(c.environment));
        const FakeEnvironment env(c.environment);
        const auto protocol = derive_test_protocol(env);
        if (c.error.empty()) {
            // ASSERT stops the row before the result is dereferenced, and the streamed error shows
            // why a valid row failed.
            ASSERT_TRUE(protocol.has_value()) << protocol.error();
            // Compares the whole protocol, so a field set that the row leaves at its default also
            // fails.
            EXPECT_EQ(*protocol, c.protocol);
        } else {
            // Stops the row here so the error is read only when there is one.
            ASSERT_FALSE(protocol.has_value());
            EXPECT_EQ(protocol.error(), c.error);
        }
    }
}
