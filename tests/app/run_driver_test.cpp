#include "app/run_driver.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.hpp"
#include "fake_environment.hpp"
#include "fake_platform.hpp"
#include "fd_capture.hpp"
#include "temp_dir.hpp"

namespace {

void passes() {}
void measures(harness::Bencher& bench) {
    bench.iter([] {});
}

constexpr TestEntry kRegistry[] = {
    {"math::add", EntryKind::test, false, std::nullopt, {}, "t.cpp", 1, TimeClass::unit, passes},
    {"math::sub", EntryKind::test, false, std::nullopt, {}, "t.cpp", 2, TimeClass::unit, passes},
    {"io::read", EntryKind::test, false, std::nullopt, {}, "t.cpp", 3, TimeClass::unit, passes},
    {"bench::sort",
     EntryKind::benchmark,
     false,
     std::nullopt,
     {},
     "t.cpp",
     4,
     TimeClass::unit,
     nullptr,
     measures},
};

auto json_settings() -> RunSettings {
    RunSettings settings;
    settings.report_format = ReportFormat::json;
    return settings;
}

// The whole report of a run that goes to a recording terminal.
auto report_of(const RunSettings& settings, std::span<const TestEntry> registry,
               FakePlatform& platform) -> std::string {
    std::vector<std::string> pieces;
    platform.use_terminal(pieces);
    const auto ran = run_and_report(settings, registry, platform);
    EXPECT_TRUE(ran && *ran);
    std::string report;
    for (const std::string& piece : pieces) report += piece;
    return report;
}

// With the default settings the colour follows the platform's answer to "is standard output a
// terminal", asked once, as the writer is built.
TEST(RunDriver, ColoursOkWhenThePlatformSaysStandardOutputIsATerminal) {
    struct Row {
        FakePlatform::Stdout stdout_kind;
        std::string_view word;
    };
    constexpr Row rows[] = {
        {FakePlatform::Stdout::terminal, "<fg 2>ok<reset>"},
        {FakePlatform::Stdout::not_terminal, "ok"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word);
        const FakeEnvironment env("");
        FakePlatform platform(env);
        platform.set_stdout(row.stdout_kind);
        EXPECT_EQ(report_of(RunSettings{}, {}, platform),
                  "\nrunning 0 tests\n\ntest result: " + std::string(row.word) +
                      ". 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in "
                      "0.00s\n\n");
        EXPECT_EQ(platform.terminal_questions(), 1);
    }
}

TEST(RunDriver, WithoutATerminalTheReportGoesToStandardOutput) {
    const FakeEnvironment env("");
    const FakePlatform platform(env);
    FdCapture out(STDOUT_FILENO);
    const auto ran = run_and_report(RunSettings{}, {}, platform);
    ASSERT_TRUE(ran && *ran);
    EXPECT_EQ(out.finish(),
              "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; "
              "0 filtered out; finished in 0.00s\n\n");
}

// The filtered-out count is the registry's entries less the selected ones.
TEST(RunDriver, CountsWhatTheSelectionLeftOut) {
    const FakeEnvironment env("");
    struct Row {
        std::vector<std::string_view> filters;
        std::string_view started, filtered_out;
    };
    const Row rows[] = {
        {{}, "\"test_count\": 4", "\"filtered_out\": 0"},
        {{"math"}, "\"test_count\": 2", "\"filtered_out\": 2"},
        {{"nothing"}, "\"test_count\": 0", "\"filtered_out\": 4"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.started);
        FakePlatform platform(env);
        RunSettings settings = json_settings();
        settings.filters = row.filters;
        const std::string report = report_of(settings, kRegistry, platform);
        EXPECT_NE(report.find(row.started), std::string::npos) << report;
        EXPECT_NE(report.find(row.filtered_out), std::string::npos) << report;
    }
}

// The elapsed time runs from the clock reading after the log file is open to the one after
// the run, borrowing a second when the nanoseconds run backwards.
TEST(RunDriver, ReportsTheTimeBetweenTheTwoClockReadings) {
    const FakeEnvironment env("");
    FakePlatform platform(env);
    platform.set_monotonic_readings({{1000, 900'000'000}, {1002, 150'000'000}});
    const std::string report = report_of(json_settings(), {}, platform);
    EXPECT_NE(report.find("\"exec_time\": 1.25 }"), std::string::npos) << report;

    FakePlatform pretty(env);
    pretty.set_monotonic_readings({{7, 0}, {19, 994'999'999}});
    EXPECT_NE(report_of(RunSettings{}, {}, pretty).find("; finished in 12.99s\n"),
              std::string::npos);
}

TEST(RunDriver, ElapsedBetweenTwoReadings) {
    struct Row {
        timespec start, end;
        std::uint64_t seconds;
        std::uint32_t nanos;
    };
    const Row rows[] = {
        {{5, 0}, {5, 0}, 0, 0},
        {{5, 100}, {8, 400}, 3, 300},
        {{5, 999'999'999}, {6, 0}, 0, 1},
        {{1'700'000'000, 600'000'000}, {1'700'000'003, 100'000'000}, 2, 500'000'000},
        // A clock that went backwards gives no time at all, never a negative one.
        {{9, 0}, {8, 500}, 0, 0},
        {{9, 500}, {9, 100}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.start.tv_sec) + "." + std::to_string(row.start.tv_nsec));
        const Elapsed elapsed = elapsed_between(row.start, row.end);
        EXPECT_EQ(elapsed.seconds, row.seconds);
        EXPECT_EQ(elapsed.nanos, row.nanos);
    }
}

// Shuffling without a given seed seeds with the wall clock in nanoseconds since the epoch;
// a given seed wins; a wall clock before the epoch stops the process.
TEST(RunDriver, ShuffleSeedComesFromTheWallClock) {
    const FakeEnvironment env("");
    FakePlatform platform(env);
    platform.set_wall_clock({1'700'000'000, 123'456'789});
    RunSettings settings;
    settings.shuffle = true;
    EXPECT_NE(report_of(settings, {}, platform)
                  .find("running 0 tests (shuffle seed: 1700000000123456789)"),
              std::string::npos);
    settings.given_seed = 7;
    EXPECT_NE(report_of(settings, {}, platform).find("running 0 tests (shuffle seed: 7)"),
              std::string::npos);

    // 2^64 nanoseconds are some 584 years: the seed wraps around.
    EXPECT_EQ(seed_from_wall_clock({18'446'744'074, 0}), 290'448'384U);

    FakePlatform before_epoch(env);
    before_epoch.set_wall_clock({-1, 999'999'999});
    settings.given_seed.reset();
    FdCapture err(STDERR_FILENO);
    std::vector<std::string> pieces;
    before_epoch.use_terminal(pieces);
    EXPECT_THROW((void)run_and_report(settings, {}, before_epoch), FatalStop);
    const std::string report = err.finish();
    EXPECT_NE(report.find(":\nFailed to get system time"), std::string::npos) << report;
}

// Without --test-threads the thread-count variable is read twice: as the writer is chosen
// and again as the run proper starts. A malformed one stops the run before the log file.
TEST(RunDriver, ReadsTheThreadCountVariableTwiceUnlessGivenAnOption) {
    const FakeEnvironment env("HARNESS_THREADS=3");
    FakePlatform platform(env);
    (void)report_of(RunSettings{}, {}, platform);
    EXPECT_EQ(env.reads(), "HARNESS_THREADS|HARNESS_THREADS");

    const FakeEnvironment unread("HARNESS_THREADS=x");
    FakePlatform given(unread);
    RunSettings settings;
    settings.thread_count = 2;
    (void)report_of(settings, {}, given);
    EXPECT_EQ(unread.reads(), "");

    const TempDir dir;
    const std::string log = dir.file("log");
    FakePlatform malformed(unread);
    RunSettings with_log;
    with_log.log_file = log;
    FdCapture err(STDERR_FILENO);
    EXPECT_THROW((void)run_and_report(with_log, {}, malformed), FatalStop);
    EXPECT_NE(err.finish().find("HARNESS_THREADS is `x`, should be a positive integer."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(log)) << "the log file was created";
}

}  // namespace
