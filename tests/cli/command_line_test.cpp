/*
 * Tests parse_command_line, which turns the arguments and an environment into either a shown help
 * text, run settings or an error message. The parse helper splits a bar-separated command line
 * into arguments, runs the parser against a FakeEnvironment while capturing standard output, and
 * reports the outcome, the variables read and what was printed. The cases establish that help is
 * decided before any value is checked or any variable read, that the first argument is the program
 * path, and that very long arguments and values pass through unchanged.
 */
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "argument_views.hpp"
#include "bar_text.hpp"
#include "cli/help.hpp"
#include "fake_environment.hpp"
#include "fd_capture.hpp"

namespace {

struct Parsed {
    std::string outcome;  // "help", "settings" or "error: ..."
    // Names of the environment variables the parser looked up, as FakeEnvironment records them.
    std::string reads;
    std::string output;
};

auto parse(std::string_view command_line, std::string_view environment) -> Parsed {
    const std::vector<std::string> args = split_bars(command_line);
    const FakeEnvironment env(environment);
    // Capture starts before parsing, so any help text printed lands in output.
    FdCapture output(STDOUT_FILENO);
    const auto result = parse_command_line(views(args), env);
    Parsed parsed;
    if (!result) {
        // The error is a plain string, kept whole after the prefix so the cases can match it
        // exactly.
        parsed.outcome = "error: " + result.error();
    } else if (std::holds_alternative<HelpShown>(*result)) {
        parsed.outcome = "help";
    } else {
        parsed.outcome = "settings";
    }
    parsed.reads = env.reads();
    parsed.output = output.finish();
    return parsed;
}

struct CommandLineCase {
    std::string_view args;
    std::string_view outcome;
};

// Every variable is set, some to values that are not numbers, so a read or a value check made
// before help would show in reads or in the outcome.
constexpr std::string_view kEverything =
    "HARNESS_UNSTABLE=1|HARNESS_NOCAPTURE=1|HARNESS_SHUFFLE=1|HARNESS_SHUFFLE_SEED=x|"
    "HARNESS_UNIT_TIME=x";

// Each args string separates arguments with bars, and each outcome is "help", "settings" or the
// exact error text.
constexpr auto kCommandLineCases = std::to_array<CommandLineCase>({
    {"prog|--help", "help"},
    {"prog|-h", "help"},
    {"prog|--h", "help"},
    {"prog|-qh", "help"},
    // Help is decided before any value is checked.
    {"prog|--help|--format=xml", "help"},
    {"prog|--help|--test-threads=0", "help"},
    {"prog|--help|-Z|foo", "help"},
    {"prog|-Z|unstable-options|--report-time|--help", "help"},
    {"prog|--logfile|out|--help", "help"},
    {"prog|--include-ignored|--ignored|-h", "help"},
    // Grammar and repetition errors are not.
    {"prog|--help|--bogus", "error: Unrecognized option: 'bogus'"},
    {"prog|-h|-h", "error: Option 'help' given more than once"},
    {"prog|--help|--list|--list", "error: Option 'list' given more than once"},
    {"prog|--help=yes", "error: Option 'help' does not take an argument"},
    // The program path is never parsed as an option.
    {"--help", "settings"},
    {"-h|--list", "settings"},
    {"", "settings"},
});

TEST(CommandLine, HelpWinsOverEveryLaterCheckAndReadsNoVariable) {
    for (const CommandLineCase& c : kCommandLineCases) {
        SCOPED_TRACE(std::string(c.args));
        const Parsed parsed = parse(c.args, kEverything);
        EXPECT_EQ(parsed.outcome, c.outcome);
        if (parsed.outcome == "help") {
            // The help text names the program as its first argument gave it.
            EXPECT_EQ(parsed.output, help_text("prog"));
            // Help reads no variable, even though every one is set.
            EXPECT_EQ(parsed.reads, "");
        } else {
            EXPECT_EQ(parsed.output, "");
        }
        if (parsed.outcome.starts_with("error: ")) {
            // A grammar or repetition error is reported before any variable is read.
            EXPECT_EQ(parsed.reads, "");
        }
    }
}

TEST(CommandLine, UsageLineNamesTheProgramAsInvoked) {
    // A program path with a directory and a space is printed unchanged.
    const Parsed parsed = parse("./build/my harness|--help", "");
    EXPECT_EQ(parsed.output, help_text("./build/my harness"));
    EXPECT_TRUE(parsed.output.starts_with("Usage: ./build/my harness [OPTIONS] [FILTERS...]\n"));
}

TEST(CommandLine, SettingsComeFromTheArgumentsAfterTheProgramPath) {
    const std::vector<std::string> args = {"--list", "-q", "alpha", "--", "-h"};
    const FakeEnvironment env("");
    const auto result = parse_command_line(views(args), env);
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<RunSettings>(*result));
    const RunSettings& settings = std::get<RunSettings>(*result);
    // "--list" sits where the program path goes, so it is not read as an option and list_only
    // stays false.
    EXPECT_FALSE(settings.list_only);
    // -q selects the terse report format.
    EXPECT_EQ(settings.report_format, ReportFormat::terse);
    // After "--", "-h" is a filter and does not show help.
    EXPECT_EQ(settings.filters, (std::vector<std::string_view>{"alpha", "-h"}));
    // With these arguments HARNESS_NOCAPTURE is the only variable read.
    EXPECT_EQ(env.reads(), "HARNESS_NOCAPTURE");
}

TEST(CommandLine, SettingsErrorsComeBackAsMessages) {
    const Parsed parsed = parse("prog|--color|bad", "");
    // A bad option value comes back as an error message, and nothing is printed on standard
    // output.
    EXPECT_EQ(parsed.outcome,
              "error: argument for --color must be auto, always, or never (was bad)");
    EXPECT_EQ(parsed.output, "");
}

// Longer than anything the kernel passes to a process, which a fuzzer or an embedding caller
// can still hand over: a mebibyte argument and variable value go through whole.
TEST(CommandLine, MebibyteArgumentAndVariableValue) {
    const std::string big(1 << 20, 'x');
    const std::vector<std::string> args = {"prog", big, "--skip", big, "--logfile", big};
    const FakeEnvironment env("HARNESS_NOCAPTURE=" + big);
    FdCapture error(STDERR_FILENO);
    const auto result = parse_command_line(views(args), env);
    // --logfile is still accepted, but it prints a deprecation warning on standard error.
    EXPECT_EQ(error.finish(), "warning: `--logfile` is deprecated");
    ASSERT_TRUE(result);
    const RunSettings& settings = std::get<RunSettings>(*result);
    // The first big argument is a filter; the ones after --skip and --logfile are their values.
    EXPECT_EQ(settings.filters, (std::vector<std::string_view>{big}));
    EXPECT_EQ(settings.skip_filters, (std::vector<std::string_view>{big}));
    EXPECT_EQ(settings.log_file, std::optional<std::string_view>(big));
    // The mebibyte value of HARNESS_NOCAPTURE turns capture off.
    EXPECT_TRUE(settings.capture_off);

    const std::vector<std::string> unknown = {"prog", "--" + big};
    const FakeEnvironment none("");
    // The unknown long option is named in the error without its leading dashes, even at this
    // length.
    EXPECT_EQ(parse_command_line(views(unknown), none),
              std::unexpected("Unrecognized option: '" + big + "'"));
}

}  // namespace
