/*
 * Tests the listing driver, list_tests, which writes the names of a registry's entries, narrowed
 * by the filters, in the chosen report format, and ends with a count of tests and benchmarks. Each
 * case runs it on a fake platform, with a fake terminal collecting the pieces written or standard
 * output captured, and checks the exact text. The cases also check which environment variables
 * were read and how many terminal questions were asked, and that any log file is opened before
 * anything is written.
 */
#include "app/listing.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_environment.hpp"
#include "fake_platform.hpp"
#include "fd_capture.hpp"
#include "temp_dir.hpp"

namespace {

// The third field is the one the JSON listing shows as "ignore": the two slow entries carry true,
// and the JSON summary counts them as "ignored": 2.
constexpr TestEntry kRegistry[] = {
    {"math::add", EntryKind::test, false, std::nullopt},
    {"math::slow", EntryKind::test, true, std::nullopt},
    {"io::read", EntryKind::test, false, std::nullopt},
    {"bench::sort", EntryKind::benchmark, false, std::nullopt},
    {"bench::slow", EntryKind::benchmark, true, std::nullopt},
};

// The pretty listing adds a blank line and the count line after these lines; the terse one stops
// here.
constexpr const char* kAllLines =
    "math::add: test\nmath::slow: test\nio::read: test\nbench::sort: benchmark\n"
    "bench::slow: benchmark\n";

// Each entry counts by its own marking, whatever --bench or --test say; a listing never
// colours, not even asked to on a terminal, and never reads the thread-count variable.
TEST(ListingDriver, CountsEachEntryByItsOwnMarking) {
    struct Row {
        ReportFormat format;
        std::vector<std::string_view> filters;
        std::string listing;
    };
    // A filter keeps the names that contain it: "bench" keeps both bench entries and "slow" keeps
    // one test and one benchmark.
    const Row rows[] = {
        {ReportFormat::pretty, {}, std::string(kAllLines) + "\n3 tests, 2 benchmarks\n"},
        {ReportFormat::junit,
         {"bench"},
         "bench::sort: benchmark\nbench::slow: benchmark\n\n0 tests, 2 benchmarks\n"},
        {ReportFormat::terse, {}, kAllLines},
        {ReportFormat::json,
         {"slow"},
         "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
         "{ \"type\": \"test\", \"event\": \"discovered\", \"name\": \"math::slow\", \"ignore\": "
         "true, \"ignore_message\": \"\", \"source_path\": \"\", \"start_line\": 0 }\n"
         "{ \"type\": \"bench\", \"event\": \"discovered\", \"name\": \"bench::slow\", \"ignore\": "
         "true, \"ignore_message\": \"\", \"source_path\": \"\", \"start_line\": 0 }\n"
         "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 1, \"benchmarks\": 1, "
         "\"total\": 2, \"ignored\": 2 }\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.listing);
        // An unusable thread count would show up if the listing read it; env.reads() must stay
        // empty all the same.
        const FakeEnvironment env("HARNESS_THREADS=x");
        FakePlatform platform(env);
        platform.set_stdout(FakePlatform::Stdout::terminal);
        std::vector<std::string> pieces;
        platform.use_terminal(pieces);
        RunSettings settings;
        settings.list_only = true;
        // Tests are not selected here, yet the pretty count still gives 3 tests and 2 benchmarks.
        settings.select_benchmarks = true;
        settings.select_tests = false;
        settings.color_choice = ColourChoice::always;
        settings.report_format = row.format;
        settings.filters = row.filters;
        ASSERT_TRUE(list_tests(settings, kRegistry, platform));
        std::string listing;
        for (const std::string& piece : pieces) listing += piece;
        EXPECT_EQ(listing, row.listing);
        EXPECT_EQ(env.reads(), "");
        EXPECT_EQ(platform.terminal_questions(), 0);
    }
}

// No use_terminal call, so the report falls back to file descriptor 1, which FdCapture holds.
TEST(ListingDriver, WithoutATerminalTheListingGoesToStandardOutput) {
    const FakeEnvironment env("");
    const FakePlatform platform(env);
    RunSettings settings;
    settings.list_only = true;
    FdCapture out(STDOUT_FILENO);
    ASSERT_TRUE(list_tests(settings, {}, platform));
    EXPECT_EQ(out.finish(), "0 tests, 0 benchmarks\n");
}

// The log file is created, or truncated, before anything is listed; one that cannot be
// opened is the listing's error, with nothing written.
TEST(ListingDriver, OpensTheLogFileFirst) {
    const TempDir dir;
    // The file starts with three bytes, so a size of 0 afterwards shows that it was truncated.
    const std::string log = dir.write("log", "old");
    const FakeEnvironment env("");
    FakePlatform platform(env);
    std::vector<std::string> pieces;
    platform.use_terminal(pieces);
    RunSettings settings;
    settings.list_only = true;
    settings.log_file = log;
    ASSERT_TRUE(list_tests(settings, {}, platform));
    EXPECT_EQ(std::filesystem::file_size(log), 0U);

    pieces.clear();
    // A directory cannot be opened as the log, which makes the error kind IsADirectory.
    settings.log_file = dir.path();
    const auto listed = list_tests(settings, {}, platform);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), ErrorKind::IsADirectory);
    EXPECT_TRUE(pieces.empty());
}

}  // namespace
