#include "app/harness_main.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bar_text.hpp"
#include "base/fatal.hpp"
#include "fake_environment.hpp"
#include "fake_platform.hpp"
#include "fd_capture.hpp"
#include "temp_dir.hpp"

namespace {

constexpr std::string_view kEmptyRun =
    "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 "
    "filtered out; finished in 0.00s\n\n";

struct Ended {
    int status = -1;
    bool fatal = false;
    std::string out;
    std::string err;
};

// harness_main with the arguments after the program name ("a|b" form), standard output and
// standard error captured. A fatal stop is recorded rather than passed on.
auto run_main(const std::string& args, const Platform& platform) -> Ended {
    std::vector<std::string> words{"harness"};
    for (std::string& word : split_bars(args)) words.push_back(std::move(word));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    Ended ended;
    FdCapture out(STDOUT_FILENO);
    FdCapture err(STDERR_FILENO);
    try {
        ended.status = harness_main(static_cast<int>(words.size()), argv.data(), {}, platform);
    } catch (const FatalStop&) {
        ended.fatal = true;
    }
    ended.out = out.finish();
    ended.err = err.finish();
    return ended;
}

// Help, the listing and the run end with 0; a rejected command line or an I/O error of the
// listing or the run is one message on standard error and 101.
TEST(HarnessMain, DispatchesAndTurnsFailuresIntoMessages) {
    const TempDir dir;
    const std::string missing = dir.path("missing/log");
    const std::string not_found =
        "error: io error when listing tests: Os { code: 2, kind: NotFound, message: \"No such "
        "file or directory\" }\n";
    struct Row {
        std::string args;
        int status;
        std::string out, err;
    };
    const Row rows[] = {
        {"", 0, std::string(kEmptyRun), ""},
        {"--list", 0, "0 tests, 0 benchmarks\n", ""},
        {"--bogus", 101, "", "error: Unrecognized option: 'bogus'\n"},
        {"--logfile|" + missing, 101, "", "warning: `--logfile` is deprecated" + not_found},
        {"--list|--logfile|" + missing, 101, "", "warning: `--logfile` is deprecated" + not_found},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        const FakeEnvironment env;
        const FakePlatform platform(env);
        const Ended ended = run_main(row.args, platform);
        EXPECT_FALSE(ended.fatal);
        EXPECT_EQ(ended.status, row.status);
        EXPECT_EQ(ended.out, row.out);
        EXPECT_EQ(ended.err, row.err);
    }

    const FakeEnvironment env;
    const FakePlatform platform(env);
    const Ended help = run_main("--help", platform);
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: harness [OPTIONS] [FILTERS...]\n")) << help.out;
    EXPECT_EQ(help.err, "");
}

// The environment, the terminal and the terminal question all come from the platform: the
// capture variable turns colour off, and with it the question.
TEST(HarnessMain, RunsOnThePlatformItIsGiven) {
    struct Row {
        const char* assignments;
        std::string_view word;
        int questions;
    };
    constexpr Row rows[] = {
        {"", "<fg 2>ok<reset>", 1},
        {"HARNESS_NOCAPTURE=1", "ok", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.assignments);
        const FakeEnvironment env(row.assignments);
        FakePlatform platform(env);
        platform.set_stdout(FakePlatform::Stdout::terminal);
        std::vector<std::string> pieces;
        platform.use_terminal(pieces);
        const Ended ended = run_main("", platform);
        EXPECT_EQ(ended.status, 0);
        EXPECT_EQ(ended.out, "");
        std::string report;
        for (const std::string& piece : pieces) report += piece;
        EXPECT_NE(report.find("\ntest result: " + std::string(row.word) + ". 0 passed"),
                  std::string::npos)
            << report;
        EXPECT_EQ(platform.terminal_questions(), row.questions);
    }
}

// A fatal error takes its backtrace setting from the platform's environment, read only
// once something has failed; an argument that is not UTF-8 stops before any option counts.
TEST(HarnessMain, FatalReportsReadTheBacktraceVariableFromThePlatform) {
    const FakeEnvironment quiet;
    const FakePlatform quiet_platform(quiet);
    ASSERT_EQ(run_main("", quiet_platform).status, 0);
    EXPECT_EQ(quiet.reads().find("HARNESS_BACKTRACE"), std::string::npos) << quiet.reads();

    struct Row {
        const char* assignments;
        std::string_view follows;
    };
    constexpr Row rows[] = {
        {"", "\nnote: run with `HARNESS_BACKTRACE=1`"},
        {"HARNESS_BACKTRACE=1", "\nstack backtrace:\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.assignments);
        const FakeEnvironment env(row.assignments);
        const FakePlatform platform(env);
        const Ended ended = run_main(
            "--help|a\xFF"
            "b",
            platform);
        EXPECT_TRUE(ended.fatal);
        EXPECT_EQ(ended.out, "");
        EXPECT_NE(ended.err.find(":\nargument conversion unexpectedly gave an error: \"a\\xFFb\"" +
                                 std::string(row.follows)),
                  std::string::npos)
            << ended.err;
    }
}

}  // namespace
