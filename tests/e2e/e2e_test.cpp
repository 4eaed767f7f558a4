// End-to-end: the built executable, run with an explicit environment and chosen
// descriptors; every byte of standard output and standard error and the exit status.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e_support.hpp"
#include "needs_package.hpp"
#include "temp_dir.hpp"

namespace {

// The environment that admits unstable options. With it, "-Z unstable-options" and the json and
// junit formats are accepted; without it, kRejected expects the nightly-only errors for the same
// arguments.
const std::vector<std::string> kUnstable = {"HARNESS_UNSTABLE=1"};
// Standard output of a run with no tests, after mask_variable_parts has replaced the elapsed time.
// It starts with a newline, and its first 16 bytes, "\nrunning 0 tests", are where the
// shuffle-seed case in kAccepted inserts its note.
constexpr const char* kEmptyRun =
    "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered "
    "out; finished in <elapsed>\n\n";

// The whole standard error of a fatal report once masked: "<pid>" and "<location>" are
// mask_variable_parts' placeholders, so compare only with masked text. The closing note line is
// absent when HARNESS_BACKTRACE asks for a trace, as FatalReportBacktraceVariable checks.
auto fatal_report(const std::string& message) -> std::string {
    return "\nthread 'main' (<pid>) panicked at <location>:\n" + message +
           "\nnote: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace\n";
}

// The line the harness writes when its report or log file cannot be written or opened. The tests
// expect this same wording after a plain run too, not only after --list.
auto io_error_message(const std::string& description) -> std::string {
    return "error: io error when listing tests: " + description + "\n";
}

// Outputs that are pinned by golden files: standard output and standard error byte for byte.
struct GoldenCase {
    // Also names the golden files: <name>.out and <name>.err under tests/e2e/golden.
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    // The expected exit status: 0, or 101 for the non-UTF-8 argument cases.
    int status;
};

// clang-format off
const GoldenCase kGoldenCases[] = {
    {"run_pretty", {}, {}, 0},
    {"run_quiet", {"-q"}, {}, 0},
    {"run_terse", {"--format", "terse"}, {}, 0},
    {"run_show_output", {"--show-output"}, {}, 0},
    {"run_shuffle_seed", {"-Z", "unstable-options", "--shuffle-seed", "42"}, kUnstable, 0},
    {"run_json", {"-Z", "unstable-options", "--format", "json"}, kUnstable, 0},
    {"run_json_seed", {"-Zunstable-options", "--format=json", "--shuffle-seed", "7"}, kUnstable, 0},
    {"run_json_show_output", {"-Z", "unstable-options", "--format", "json", "--show-output"}, kUnstable, 0},
    {"run_junit", {"-Z", "unstable-options", "--format", "junit", "--shuffle-seed", "3"}, kUnstable, 0},
    {"run_junit_show_output", {"-Z", "unstable-options", "--format", "junit", "--show-output"}, kUnstable, 0},
    {"list_pretty", {"--list"}, {}, 0},
    {"list_terse", {"--list", "-q"}, {}, 0},
    {"list_json", {"--list", "-Z", "unstable-options", "--format", "json"}, kUnstable, 0},
    {"list_junit", {"--list", "-Z", "unstable-options", "--format", "junit"}, kUnstable, 0},
    {"help", {"--help"}, {}, 0},
    {"help_after_bad_value", {"--help", "--test-threads=0", "-Z", "foo"}, {}, 0},
    {"non_utf8_argument", {"--list", "a\xFF" "b"}, {}, 101},
    {"non_utf8_argument_with_help", {"--help", "\xC3("}, {}, 101},
};
// clang-format on

TEST(EndToEnd, GoldenOutputs) {
    // Every case runs with standard output on a pipe and only its own environment, since
    // run_harness inherits no variable from the suite.
    for (const GoldenCase& test : kGoldenCases) {
        SCOPED_TRACE(test.name);
        const Outcome outcome = run_harness({.args = test.args, .env = test.env});
        EXPECT_EQ(outcome.status, test.status);
        // Both streams are masked before comparison, so a golden file holds masked text;
        // UPDATE_GOLDEN=1 writes that masked form too.
        expect_golden(test.name, "out", mask_variable_parts(outcome.out));
        expect_golden(test.name, "err", mask_variable_parts(outcome.err));
    }
}

// The help text of "-h" and "--h" must equal that of "--help" byte for byte, with an empty
// standard error and status 0.
TEST(EndToEnd, ShortAndLongHelpAreTheSameText) {
    const std::string help = run_harness({.args = {"--help"}}).out;
    for (const char* flag : {"-h", "--h"}) {
        SCOPED_TRACE(flag);
        const Outcome outcome = run_harness({.args = {flag}});
        EXPECT_EQ(outcome.out, help);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, 0);
    }
    // The usage line names the program as it was invoked.
    const TempDir dir;
    // The symlink matters when HARNESS_E2E_WRAPPER is set: the wrapper then starts argv[0] itself
    // from the working directory, so "./some/path/suite" must lead to the harness. Unwrapped,
    // spawn starts harness_path() directly and only argv[0] changes.
    std::filesystem::create_directories(dir.file("some/path"));
    std::filesystem::create_symlink(harness_path(), dir.file("some/path/suite"));
    const Outcome renamed =
        run_harness({.args = {"-h"}, .cwd = dir.path(), .program = "./some/path/suite"});
    EXPECT_TRUE(
        renamed.out.starts_with("Usage: ./some/path/suite [OPTIONS] [FILTERS...]\n\nOptions:\n"));
}

// Command lines that are rejected: "error: " and the message on standard error only.
struct RejectedCase {
    std::vector<std::string> args;
    std::vector<std::string> env;
    // The text after "error: ", without the trailing newline, which RejectedCommandLines adds.
    const char* message;
};

// clang-format off
const RejectedCase kRejected[] = {
    {{"--bogus"}, {}, "Unrecognized option: 'bogus'"},
    {{"--bogus=1"}, {}, "Unrecognized option: 'bogus'"},
    {{"-qx"}, {}, "Unrecognized option: 'x'"},
    {{"---x"}, {}, "Unrecognized option: '-x'"},
    // A short-option character is a whole UTF-8 character, of two, three or four bytes.
    {{"-\xC3\xA9"}, {}, "Unrecognized option: '\xC3\xA9'"},
    {{"-\xE2\x82\xAC"}, {}, "Unrecognized option: '\xE2\x82\xAC'"},
    {{"-\xF0\x9F\x98\x80"}, {}, "Unrecognized option: '\xF0\x9F\x98\x80'"},
    {{"-q\xF0\x9F\x98\x80h"}, {}, "Unrecognized option: '\xF0\x9F\x98\x80'"},
    {{"--=1"}, {}, "Unrecognized option: ''"},
    {{"--help", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
    {{"--list", "--list", "--bogus"}, {}, "Unrecognized option: 'bogus'"},
    {{"--help=yes"}, {}, "Option 'help' does not take an argument"},
    {{"--nocapture=1"}, {}, "Option 'nocapture' does not take an argument"},
    {{"--color"}, {}, "Argument to option 'color' missing"},
    {{"-Z"}, {}, "Argument to option 'Z' missing"},
    {{"-h", "-h"}, {}, "Option 'help' given more than once"},
    {{"-q", "--quiet"}, {}, "Option 'quiet' given more than once"},
    {{"--logfile", "a", "--logfile", "b"}, {}, "Option 'logfile' given more than once"},
    {{"--nocapture", "--nocapture"}, {}, "Option 'nocapture' given more than once"},
    {{"-Z", "unstable-options"}, {}, "the option `Z` is only accepted on the nightly compiler"},
    {{"-Z", "foo"}, {"HARNESS_UNSTABLE=0"}, "Unrecognized option to `Z`"},
    {{"--fail-fast", "--shuffle"}, {},
     "The \"fail-fast\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--force-run-in-process", "--exclude-should-panic"}, {},
     "The \"force-run-in-process\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"-Z", "foo"}, {}, "the option `Z` is only accepted on the nightly compiler"},
    {{"--exclude-should-panic"}, {},
     "The \"exclude-should-panic\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--report-time"}, {},
     "The \"report-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--ensure-time"}, {},
     "The \"ensure-time\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--shuffle", "--test-threads", "0"}, {},
     "The \"shuffle\" flag is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--test-threads", "0", "--color", "bad"}, {}, "argument for --test-threads must not be 0"},
    {{"--test-threads", "99999999999999999999"}, {},
     "argument for --test-threads must be a number > 0 (error: number too large to fit in target type)"},
    {{"--format", "JSON"}, {}, "argument for --format must be pretty, terse, json or junit (was JSON)"},
    {{"-Z", "unstable-options", "--shuffle-seed", "-1"}, kUnstable,
     "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
    {{"--shuffle-seed", "1"}, {},
     "The \"shuffle-seed\" option is only accepted on the nightly compiler with -Z unstable-options"},
    {{"-Z", "unstable-options", "--shuffle-seed", "18446744073709551616"}, kUnstable,
     "argument for --shuffle-seed must be a number (error: number too large to fit in target type)"},
    {{"--include-ignored", "--ignored"}, {},
     "the options --include-ignored and --ignored are mutually exclusive"},
    {{"--test-threads", "+0"}, {}, "argument for --test-threads must not be 0"},
    {{"--test-threads", "--list"}, {},
     "argument for --test-threads must be a number > 0 (error: invalid digit found in string)"},
    {{"--test-threads", ""}, {},
     "argument for --test-threads must be a number > 0 (error: cannot parse integer from empty string)"},
    {{"--color=Always"}, {}, "argument for --color must be auto, always, or never (was Always)"},
    {{"--logfile", "out.txt", "--color", "bad", "--format", "xml"}, {},
     "argument for --color must be auto, always, or never (was bad)"},
    {{"-q", "--format", "json"}, {},
     "The \"json\" format is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--format", "junit"}, {},
     "The \"junit\" format is only accepted on the nightly compiler with -Z unstable-options"},
    {{"--format="}, {}, "argument for --format must be pretty, terse, json or junit (was )"},
};
// clang-format on

TEST(EndToEnd, RejectedCommandLines) {
    // The working directory of every case, so a relative log file such as out.txt in kRejected
    // would land here and be caught by the check after the loop.
    TempDir dir;
    for (const RejectedCase& test : kRejected) {
        SCOPED_TRACE(test.message);
        const Outcome outcome =
            run_harness({.args = test.args, .env = test.env, .cwd = dir.path()});
        // A rejected command line ends with status 101 and writes nothing to standard output.
        EXPECT_EQ(outcome.status, 101);
        EXPECT_EQ(outcome.out, "");
        // The rejection is exactly one line: the prefix, the message and one newline, with no
        // usage text after it.
        EXPECT_EQ(outcome.err, std::string("error: ") + test.message + "\n");
    }
    // No check that fails leaves a file behind, not even the log file named before it.
    EXPECT_FALSE(::access(dir.file("out.txt").c_str(), F_OK) == 0);
}

// Malformed variables that stand in for options stop the process with the fatal report,
// before any report byte and before the log file is touched.
struct FatalCase {
    std::vector<std::string> args;
    std::vector<std::string> env;
    // The message inside the fatal report, which fatal_report wraps with the masked header and the
    // backtrace note.
    const char* message;
};

// clang-format off
const FatalCase kFatal[] = {
    {{}, {"HARNESS_THREADS=0"}, "HARNESS_THREADS is `0`, should be a positive integer."},
    {{}, {"HARNESS_THREADS=-1"}, "HARNESS_THREADS is `-1`, should be a positive integer."},
    {{}, {"HARNESS_THREADS=abc"}, "HARNESS_THREADS is `abc`, should be a positive integer."},
    {{}, {"HARNESS_THREADS="}, "HARNESS_THREADS is ``, should be a positive integer."},
    {{}, {"HARNESS_THREADS= 4"}, "HARNESS_THREADS is ` 4`, should be a positive integer."},
    {{}, {"HARNESS_THREADS=18446744073709551616"},
     "HARNESS_THREADS is `18446744073709551616`, should be a positive integer."},
    {{"-Z", "unstable-options", "--report-time"}, {"HARNESS_UNSTABLE=1", "HARNESS_UNIT_TIME=100"},
     "Duration variable HARNESS_UNIT_TIME expected to have 2 numbers separated by comma, but got 100"},
    {{"-Z", "unstable-options", "--ensure-time"}, {"HARNESS_UNSTABLE=1", "HARNESS_DOC_TIME=100,50"},
     "Test execution warn time should be less or equal to the critical time"},
    {{"-Z", "unstable-options", "--report-time"},
     {"HARNESS_UNSTABLE=1", "HARNESS_INTEGRATION_TIME=50,100,200"},
     "Duration value in variable HARNESS_INTEGRATION_TIME is expected to be a number, but got 100,200"},
    {{"-Z", "unstable-options"}, {"HARNESS_UNSTABLE=1", "HARNESS_SHUFFLE_SEED=abc"},
     "HARNESS_SHUFFLE_SEED is `abc`, should be a number."},
};
// clang-format on

TEST(EndToEnd, MalformedStandInVariablesStopWithTheFatalReport) {
    // A log file that already has content. If a fatal case opened it for writing, the truncation
    // would show in both its content and its modification time.
    TempDir dir;
    write_file(dir.file("existing.log"), "keep me");
    // The modification time is recorded before any case runs, so all ten cases are checked against
    // one instant.
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("existing.log").c_str(), &before), 0);
    for (const FatalCase& test : kFatal) {
        SCOPED_TRACE(test.message);
        std::vector<std::string> args = test.args;
        // Each case also names the existing file as its log, relative to the working directory
        // below.
        args.insert(args.end(), {"--logfile", "existing.log"});
        const Outcome outcome = run_harness({.args = args, .env = test.env, .cwd = dir.path()});
        EXPECT_EQ(outcome.status, 101);
        EXPECT_EQ(outcome.out, "");
        // The thread count is taken after the settings are complete, so the deprecation
        // warning (the settings' last act) comes first; the other variables stop the
        // derivation itself, before the warning.
        const bool thread_count = std::string(test.message).starts_with("HARNESS_THREADS");
        // The warning has no newline of its own, so the fatal report's leading newline follows it
        // directly. With a thread-count message the expected text is "warning: `--logfile` is
        // deprecated\nthread 'main' …".
        EXPECT_EQ(mask_variable_parts(outcome.err),
                  (thread_count ? "warning: `--logfile` is deprecated" : "") +
                      fatal_report(test.message));
    }
    // Content and nanosecond modification time both unchanged show the file was never opened with
    // truncation.
    EXPECT_EQ(read_file(dir.file("existing.log")), "keep me");
    struct stat after {};
    ASSERT_EQ(::stat(dir.file("existing.log").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

struct AcceptedCase {
    std::vector<std::string> args;
    std::vector<std::string> env;
    // Most cases expect the plain empty run. The seed case inserts " (shuffle seed: 7)" at offset
    // 16, just after "tests", giving "running 0 tests (shuffle seed: 7)".
    std::string out = kEmptyRun;
};

// Values that are read and accepted, and malformed variables that are never read.
// clang-format off
const AcceptedCase kAccepted[] = {
    {{}, {"HARNESS_THREADS=4"}},
    {{}, {"HARNESS_THREADS=+4"}},
    {{}, {"HARNESS_THREADS=007"}},
    {{}, {"HARNESS_THREADS=\xFF"}},
    {{"--test-threads", "2"}, {"HARNESS_THREADS=0"}},
    {{"-Z", "unstable-options"}, {"HARNESS_UNSTABLE=1", "HARNESS_UNIT_TIME=bad"}},
    {{"-Z", "unstable-options", "--report-time"}, {"HARNESS_UNSTABLE=", "HARNESS_UNIT_TIME=+50,+100"}},
    {{"-Z", "unstable-options", "--ensure-time"}, {"HARNESS_UNSTABLE=1", "HARNESS_DOC_TIME=50,50"}},
    {{"-Z", "unstable-options", "--shuffle-seed", "7"},
     {"HARNESS_UNSTABLE=1", "HARNESS_SHUFFLE_SEED=abc"},
     std::string(kEmptyRun).replace(16, 0, " (shuffle seed: 7)")},
    {{}, {"HARNESS_SHUFFLE_SEED=abc", "HARNESS_UNIT_TIME=x", "HARNESS_SHUFFLE=1"}},
    {{"--test-threads", "+4", "--skip", "a", "--skip", "b", "--exact", "x", "-", ""}, {}},
    {{"--include-ignored", "--bench", "--test", "--no-capture", "--nocapture"}, {}},
};
// clang-format on

TEST(EndToEnd, AcceptedValuesGiveTheEmptyRun) {
    for (const AcceptedCase& test : kAccepted) {
        // The trace names the first argument, or else the first variable, so every case needs at
        // least one of the two; front() on an empty vector is undefined.
        SCOPED_TRACE(test.args.empty() ? test.env.front() : test.args.front());
        const Outcome outcome = run_harness({.args = test.args, .env = test.env});
        EXPECT_EQ(outcome.status, 0);
        // Only standard output is masked; standard error must be empty as written, so none of
        // these values may draw a warning.
        EXPECT_EQ(mask_variable_parts(outcome.out), test.out);
        EXPECT_EQ(outcome.err, "");
    }
}

TEST(EndToEnd, ListingNeverReadsTheThreadCount) {
    // The same HARNESS_THREADS=0 that kFatal expects to stop a run is accepted here, because a
    // listing never reads it.
    const Outcome outcome = run_harness({.args = {"--list"}, .env = {"HARNESS_THREADS=0"}});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "0 tests, 0 benchmarks\n");
}

TEST(EndToEnd, ShuffleWithoutSeedShowsTheClockSeed) {
    // HARNESS_SHUFFLE=yes turns shuffling on without a seed, so the harness picks one from the
    // clock and prints it.
    const Outcome outcome = run_harness(
        {.args = {"-Z", "unstable-options"}, .env = {"HARNESS_UNSTABLE=1", "HARNESS_SHUFFLE=yes"}});
    EXPECT_EQ(outcome.status, 0);
    // The note is 31 bytes long ("running 0 tests" is 15, " (shuffle seed: " is 16), which is why
    // the seed digits start at note + 31.
    const auto note = outcome.out.find("running 0 tests (shuffle seed: ");
    ASSERT_NE(note, std::string::npos) << outcome.out;
    // Nanoseconds since 1970 are far beyond 10^18 today.
    const auto digits = outcome.out.substr(note + 31, outcome.out.find(')') - note - 31);
    // 19 digits is at least 10^18; a seed of fewer digits would not be a nanosecond count since
    // 1970.
    EXPECT_GE(digits.size(), 19U) << digits;

    // HARNESS_SHUFFLE=0 turns shuffling off, so the output is the empty run with no seed note.
    const Outcome off = run_harness(
        {.args = {"-Z", "unstable-options"}, .env = {"HARNESS_UNSTABLE=1", "HARNESS_SHUFFLE=0"}});
    EXPECT_EQ(mask_variable_parts(off.out), kEmptyRun);
}

TEST(EndToEnd, LogFileIsCreatedEmptyOrTruncated) {
    TempDir dir;
    write_file(dir.file("old.log"), "previous content");
    // The spawned child inherits the umask, so it is set around both runs and restored before the
    // checks; a failing assertion can then no longer leave the suite under 027.
    const mode_t old_mask = ::umask(027);
    const Outcome run = run_harness({.args = {"--logfile", "old.log"}, .cwd = dir.path()});
    const Outcome list =
        run_harness({.args = {"--list", "--logfile", "new.log"}, .cwd = dir.path()});
    ::umask(old_mask);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(mask_variable_parts(run.out), kEmptyRun);
    // The deprecation warning is written without a trailing newline.
    EXPECT_EQ(run.err, "warning: `--logfile` is deprecated");
    // An existing log file is truncated even though the run writes nothing to it.
    EXPECT_EQ(read_file(dir.file("old.log")), "");

    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "0 tests, 0 benchmarks\n");
    EXPECT_EQ(list.err, "warning: `--logfile` is deprecated");
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("new.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    // 0666 with the umask 027 cleared gives 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640U);  // 0666 less the umask
}

// A new log file is made readable and writable by everyone, less what the umask takes away,
// by a run and by a listing alike. Under a umask of 0 nothing hides a narrower mode.
TEST(EndToEnd, NewLogFileModeIsReadWriteForAllLessTheUmask) {
    struct Row {
        mode_t umask;
        mode_t mode;
    };
    // Each row gives a umask and the mode expected under it. For example 0666 with 0137 cleared is
    // 0640: the owner keeps 6, the group 6 minus 2 gives 4, and others 6 minus 6 give 0.
    constexpr Row kRows[] = {{0, 0666}, {022, 0644}, {077, 0600}, {0137, 0640}};
    TempDir dir;
    // Four umasks times run and listing make eight runs, each with its own file name, so every run
    // creates a new file rather than truncating one.
    for (const Row& row : kRows) {
        for (const char* list : {"", "--list"}) {
            char mask[8];
            // "%03o" gives three octal digits, for example "022", so names read like
            // umask-022-list.log.
            std::snprintf(mask, sizeof mask, "%03o", static_cast<unsigned>(row.umask));
            const std::string name =
                std::string("umask-") + mask + (*list != '\0' ? "-list" : "") + ".log";
            SCOPED_TRACE(name);
            std::vector<std::string> args = {"--logfile", name};
            if (*list != '\0') args.emplace_back(list);
            // The umask is changed only around the one run it is meant for and restored right
            // after, before any assertion can leave early.
            const mode_t old_mask = ::umask(row.umask);
            const Outcome outcome = run_harness({.args = args, .cwd = dir.path()});
            ::umask(old_mask);
            EXPECT_EQ(outcome.status, 0);
            struct stat info {};
            ASSERT_EQ(::stat(dir.file(name).c_str(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode));
            // Masking with 07777 rather than 0777 also checks that no setuid, setgid or sticky bit
            // is set.
            EXPECT_EQ(info.st_mode & 07777, row.mode);
            EXPECT_EQ(info.st_size, 0);
        }
    }
}

// The elapsed time that a run reports is measured inside the process, so it can be neither
// negative nor longer than the wall time this test measures around the whole process. A
// borrow or sign mistake in the clock arithmetic shows as a figure of seconds, or far more.
TEST(EndToEnd, ElapsedTimeLiesWithinTheWallTimeAroundTheProcess) {
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* before;  // the text that stands just before the number
        // Pretty and terse print two decimals, so a printed 0.01 may stand for up to 0.005 s less.
        // JSON is compared unrounded, and the character after its number is a space instead of
        // "s".
        double rounding;     // half a unit of the last printed digit
    };
    const Row rows[] = {
        {"pretty", {}, "; finished in ", 0.005},
        {"terse", {"-q"}, "; finished in ", 0.005},
        {"json", {"-Z", "unstable-options", "--format", "json"}, "\"exec_time\": ", 0},
    };
    for (const Row& row : rows) {
        // Several runs, so that a mistake in the nanoseconds alone cannot hide behind a
        // start time that happens to fall near a whole second.
        for (int attempt = 0; attempt < 3; ++attempt) {
            SCOPED_TRACE(std::string(row.name) + ", run " + std::to_string(attempt));
            // The wall time covers spawning, the whole run and draining both pipes, so it is an
            // upper bound on any elapsed time measured inside the process.
            const auto start = std::chrono::steady_clock::now();
            const Outcome outcome = run_harness({.args = row.args, .env = kUnstable});
            const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
            ASSERT_EQ(outcome.status, 0);
            const std::size_t at = outcome.out.find(row.before);
            ASSERT_NE(at, std::string::npos) << outcome.out;
            const std::string number = outcome.out.substr(at + std::strlen(row.before));
            char* end = nullptr;
            // strtod stops at the first byte that is not part of a number; end equal to the start
            // would mean no number was found at all.
            const double seconds = std::strtod(number.c_str(), &end);
            ASSERT_NE(end, number.c_str()) << number;
            EXPECT_EQ(std::string_view(end).substr(0, 1), row.rounding > 0 ? "s" : " ") << number;
            EXPECT_GE(seconds, 0.0);
            // For example, with a wall time of 0.012 s a printed 0.01 passes, while a borrow
            // mistake printing 1.00 fails.
            EXPECT_LE(seconds, wall.count() + row.rounding) << "wall time " << wall.count() << " s";
        }
    }
}

struct LogFailureCase {
    std::vector<std::string> args;
    // The operating-system error as the harness formats it inside the io error line.
    const char* description;
};

TEST(EndToEnd, LogFileThatCannotBeOpened) {
    // A directory named as the log file gives error 21, "Is a directory"; an empty name and a path
    // through a missing directory both give error 2.
    TempDir dir;
    ::mkdir(dir.file("a_directory").c_str(), 0755);
    // clang-format off
    const LogFailureCase cases[] = {
        {{"--logfile", "a_directory"}, "Os { code: 21, kind: IsADirectory, message: \"Is a directory\" }"},
        {{"--logfile", ""}, "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
        {{"--list", "--logfile", "missing/x.log"},
         "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
        {{"--list", "-Z", "unstable-options", "--format", "json", "--logfile", "missing/x.log"},
         "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
    };
    // clang-format on
    for (const LogFailureCase& test : cases) {
        SCOPED_TRACE(test.description);
        const Outcome outcome =
            run_harness({.args = test.args, .env = kUnstable, .cwd = dir.path()});
        EXPECT_EQ(outcome.status, 101);
        EXPECT_EQ(outcome.out, "");
        // Opening the log comes after the warning, so both appear, with no newline between them,
        // and standard output stays empty even for a listing.
        EXPECT_EQ(outcome.err,
                  "warning: `--logfile` is deprecated" + io_error_message(test.description));
    }
}

// Standard output that cannot take the report.
struct StdoutFaultCase {
    std::vector<std::string> args;
    StdoutKind kind;
    int status;
    // Standard error expected after masking; empty for the closed-descriptor cases.
    std::string err;
};

TEST(EndToEnd, StandardOutputFaults) {
    // The expected text for a pipe whose reader is gone (error 32) and for /dev/full (error 28).
    const std::string pipe_gone =
        io_error_message("Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }");
    const std::string full = io_error_message(
        "Os { code: 28, kind: StorageFull, message: \"No space left on device\" }");
    const std::vector<std::string> json = {"-Z", "unstable-options", "--format", "json"};
    const std::vector<std::string> junit = {"-Z", "unstable-options", "--format", "junit"};
    // With descriptor 1 closed, each mode ends with status 0 and writes nothing to standard error.
    // A run or listing that fails to write reports an io error, while --help that fails to write
    // ends with the fatal report.
    const StdoutFaultCase cases[] = {
        {{}, StdoutKind::closed, 0, ""},
        {{"--list"}, StdoutKind::closed, 0, ""},
        {{"--help"}, StdoutKind::closed, 0, ""},
        {{}, StdoutKind::broken_pipe, 101, pipe_gone},
        {{"-q"}, StdoutKind::dev_full, 101, full},
        {json, StdoutKind::broken_pipe, 101, pipe_gone},
        {junit, StdoutKind::dev_full, 101, full},
        {{"--list"}, StdoutKind::broken_pipe, 101, pipe_gone},
        {{"--list"}, StdoutKind::dev_full, 101, full},
        {{"--help"},
         StdoutKind::broken_pipe,
         101,
         fatal_report("failed printing to stdout: Broken pipe (os error 32)")},
        {{"--help"},
         StdoutKind::dev_full,
         101,
         fatal_report("failed printing to stdout: No space left on device (os error 28)")},
    };
    for (const StdoutFaultCase& test : cases) {
        SCOPED_TRACE(test.args.empty() ? std::string("run") : test.args.front());
        // The kind appears as the enum's underlying number, in declaration order: 2 is broken_pipe
        // and 3 is dev_full.
        SCOPED_TRACE(static_cast<int>(test.kind));
        const Outcome outcome =
            run_harness({.args = test.args, .env = kUnstable, .stdout_kind = test.kind});
        // The child starts with SIGPIPE at its default action, set up by prepare, yet no case may
        // end by a signal: a broken pipe must give status 101 and a message.
        EXPECT_EQ(outcome.signal, 0);
        EXPECT_EQ(outcome.status, test.status);
        EXPECT_EQ(mask_variable_parts(outcome.err), test.err);
    }
}

TEST(EndToEnd, FatalReportBacktraceVariable) {
    const std::string message = "HARNESS_THREADS is `x`, should be a positive integer.";
    // HARNESS_BACKTRACE set to 0, or to a value that is not UTF-8, behaves as unset: the report
    // ends with the note line.
    for (const char* value : {"HARNESS_BACKTRACE=0", "HARNESS_BACKTRACE=\xFF"}) {
        SCOPED_TRACE(value);
        const Outcome outcome = run_harness({.env = {"HARNESS_THREADS=x", value}});
        EXPECT_EQ(mask_variable_parts(outcome.err), fatal_report(message));
    }
    for (const char* value : {"HARNESS_BACKTRACE=1", "HARNESS_BACKTRACE=full"}) {
        SCOPED_TRACE(value);
        const Outcome outcome = run_harness({.env = {"HARNESS_THREADS=x", value}});
        EXPECT_EQ(outcome.status, 101);
        const std::string err = mask_variable_parts(outcome.err);
        EXPECT_TRUE(err.starts_with("\nthread 'main' (<pid>) panicked at <location>:\n" + message +
                                    "\nstack backtrace:\n"))
            << err;
        // When a trace is printed, the note suggesting HARNESS_BACKTRACE is left out.
        EXPECT_EQ(err.find("note: run with"), std::string::npos);
    }
    // The short trace leaves out the two frames of the report machinery; the full one has
    // them too.
    auto frames = [&](const char* value) {
        // Counts the newlines from the "stack backtrace:" header to the end and subtracts the
        // header's own line. For example, a header followed by five lines counts six and gives 5;
        // a missing header gives -1.
        const std::string err = run_harness({.env = {"HARNESS_THREADS=x", value}}).err;
        const auto trace = err.find("stack backtrace:\n");
        return trace == std::string::npos
                   ? -1
                   : static_cast<int>(std::count(err.begin() + static_cast<std::ptrdiff_t>(trace),
                                                 err.end(), '\n')) -
                         1;
    };
    const int short_trace = frames("HARNESS_BACKTRACE=1");
    EXPECT_GT(short_trace, 0);
    // The full trace is the short one plus exactly the two report frames.
    EXPECT_EQ(frames("HARNESS_BACKTRACE=full"), short_trace + 2);
}

TEST(EndToEnd, StandardDescriptorsClosedAtStart) {
    // Descriptors 0 and 2 are closed, and closefrom in prepare leaves no inherited descriptor
    // above them. The harness must still run and report normally on standard output.
    const Outcome outcome = run_harness({.close_stdin = true, .close_stderr = true});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(mask_variable_parts(outcome.out), kEmptyRun);
}

TEST(EndToEnd, FatalReportIsOneWriteWithTheProcessId) {
    const Outcome outcome = run_harness({.env = {"HARNESS_THREADS=x"}});
    EXPECT_TRUE(outcome.err.starts_with("\nthread 'main' (")) << outcome.err;
    // Untraced, the report names the source file of the thread-count check; the line and column
    // are not compared.
    EXPECT_NE(outcome.err.find(") panicked at src/app/thread_count.cpp:"), std::string::npos)
        << outcome.err;

    // The check below runs only where strace is installed.
    if (!have_program("strace")) GTEST_SKIP() << needs_package("strace", "strace");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak checker of a sanitizer build refuses to run under ptrace";
#endif
    // Traced, each line of the log starts with the process id; the report must be one write
    // to standard error naming that id (the first thread's kernel id), then the note line.
    const TempDir dir;
    const std::string log = dir.file("strace.log");
    // strace follows every thread (-f), keeps strings up to 512 bytes (-s 512) so the whole report
    // appears, and logs only write calls. The wrapper is given explicitly, so the suite's wrapper
    // is not added, and the bare argv[0] "harness" is found through the PATH that spawn sets.
    const Outcome traced =
        run_harness({.env = {"HARNESS_THREADS=x"},
                     .wrapper = {"strace", "-f", "-s", "512", "-o", log, "-e", "trace=write"}});
    EXPECT_EQ(traced.status, 101);
    std::vector<std::string> writes;
    std::string pid;
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);) {
        // Only writes to descriptor 2 count; writes to standard output are skipped.
        const std::size_t call = line.find(" write(2, ");
        if (call == std::string::npos) continue;
        // strace pads the id to five columns, so a short id is followed by spaces.
        pid = line.substr(0, line.find_first_not_of("0123456789"));
        writes.push_back(line.substr(call + 1));
    }
    // Exactly two writes: the whole report in one, then the note line.
    ASSERT_EQ(writes.size(), 2U) << read_file(log);
    // strace prints the newline as the escape \n, hence the doubled backslash in this expected
    // text.
    EXPECT_TRUE(writes[0].starts_with("write(2, \"\\nthread 'main' (" + pid + ") panicked at "))
        << writes[0];
    EXPECT_TRUE(writes[0].find("HARNESS_THREADS is `x`, should be a positive integer.\\n\"") !=
                std::string::npos)
        << writes[0];
    EXPECT_TRUE(writes[1].starts_with("write(2, \"note: run with `HARNESS_BACKTRACE=1`"))
        << writes[1];
}

}  // namespace
