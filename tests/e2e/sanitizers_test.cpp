// Programs built with a sanitizer or with coverage, run as their users run them: a sanitizer's
// report fails the test that made it, and only that test, with the report in its output; the
// coverage counts of tests run in worker processes reach the coverage data.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "temp_dir.hpp"

namespace {

// A JSON report, one line per record, as JSON Lines: each test's finished record by name.
struct TestRecord {
    std::string event;
    std::string line;  // the whole record, escaped as written
};

auto finished_records(const std::string& report) -> std::map<std::string, TestRecord> {
    static const std::regex record(
        R"re(^\{ "type": "test", "name": "([^"]+)", "event": "([a-z]+)")re");
    std::map<std::string, TestRecord> records;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, record)) records[match[1]] = {match[2], line};
    }
    return records;
}

// The runtimes' own defaults, whatever the suite's environment says (the sanitize preset makes
// UndefinedBehaviorSanitizer halt at its first report): AddressSanitizer ends the process with
// status 1, UndefinedBehaviorSanitizer reports and carries on.
const std::vector<std::string> kRuntimeDefaults = {
    "ASAN_OPTIONS=halt_on_error=1:abort_on_error=0",
    "UBSAN_OPTIONS=halt_on_error=0:print_stacktrace=0",
};

auto json_run(const std::string& program, std::vector<std::string> more) -> Outcome {
    std::vector<std::string> args = {"-Z", "unstable-options", "--format", "json"};
    args.insert(args.end(), more.begin(), more.end());
    std::vector<std::string> env = kRuntimeDefaults;
    env.push_back("HARNESS_UNSTABLE=1");
    return run_program(program, args, env);
}

auto contains(const std::string& text, const std::string& part) -> bool {
    return text.find(part) != std::string::npos;
}

// What each test of a program must come to: its event, and a text its record holds ("" for none)
// or must not hold.
struct Expected {
    const char* name;
    const char* event;
    const char* holds;
    const char* lacks;
};

void expect_records(const std::string& report, const std::vector<Expected>& expected) {
    const auto records = finished_records(report);
    EXPECT_EQ(records.size(), expected.size()) << report;
    for (const Expected& test : expected) {
        SCOPED_TRACE(test.name);
        const auto found = records.find(test.name);
        ASSERT_NE(found, records.end()) << report;
        EXPECT_EQ(found->second.event, test.event) << found->second.line;
        EXPECT_TRUE(contains(found->second.line, test.holds)) << found->second.line;
        if (test.lacks[0] != '\0') {
            EXPECT_FALSE(contains(found->second.line, test.lacks)) << found->second.line;
        }
    }
}

// AddressSanitizer ends the process at its first report: the worker's, so the test that read
// out of bounds fails with the report in its output, and the next test runs in a new worker.
TEST(Sanitizers, AddressSanitizerReportFailsOnlyItsTest) {
    const Outcome outcome = json_run(PROGRAM_e2e_address_sanitizer, {"--test-threads", "1"});
    EXPECT_EQ(outcome.status, 101);
    expect_records(outcome.out,
                   {
                       {"overflow::a_stays_in_bounds", "ok", "", "AddressSanitizer"},
                       {"overflow::b_reads_past_the_end", "failed",
                        "ERROR: AddressSanitizer: heap-buffer-overflow", ""},
                       {"overflow::c_runs_after_the_report", "ok", "", "AddressSanitizer"},
                   });
    EXPECT_TRUE(contains(outcome.out, R"("message": "exited with status 1")")) << outcome.out;
}

// UndefinedBehaviorSanitizer reports and carries on; the report still fails the test that made
// it, a should-panic test too, and a second test that overflows at the same place, which the
// sanitizer would not report again in the same process.
TEST(Sanitizers, UndefinedBehaviourReportFailsOnlyItsTest) {
    const char* const overflow = "signed integer overflow";
    const char* const ending = R"("message": "UndefinedBehaviorSanitizer: )";
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        const Outcome outcome =
            json_run(PROGRAM_e2e_undefined_behaviour, {"--test-threads", threads});
        EXPECT_EQ(outcome.status, 101);
        expect_records(outcome.out,
                       {
                           {"arithmetic::a_overflows", "failed", overflow, ""},
                           {"arithmetic::b_overflows_at_the_same_place", "failed", overflow, ""},
                           {"arithmetic::c_stays_in_range", "ok", "", overflow},
                           {"arithmetic::d_overflows_then_fails_as_expected", "failed", ending, ""},
                       });
        for (const auto& [name, record] : finished_records(outcome.out)) {
            if (record.event != "failed") continue;
            SCOPED_TRACE(name);
            EXPECT_TRUE(contains(record.line, ending)) << record.line;
            EXPECT_TRUE(contains(record.line, "undefined_behaviour.cpp:")) << record.line;
        }
    }
}

// On threads of the harness process, the report fails the test on whose thread it was made. (The
// tests that overflow where another already did are left out: in one process the sanitizer
// reports each place once.)
TEST(Sanitizers, UndefinedBehaviourReportFailsItsTestInProcess) {
    const Outcome outcome = json_run(PROGRAM_e2e_undefined_behaviour,
                                     {"--force-run-in-process", "--test-threads", "1", "--skip",
                                      "arithmetic::b_", "--skip", "arithmetic::d_"});
    EXPECT_EQ(outcome.status, 101);
    expect_records(outcome.out, {
                                    {"arithmetic::a_overflows", "failed",
                                     R"("message": "UndefinedBehaviorSanitizer: )", ""},
                                    {"arithmetic::c_stays_in_range", "ok", "", ""},
                                });
}

// Workers forked from the harness start threads, fork and crash under ThreadSanitizer as in any
// build; the race alone fails, with the report in its output.
TEST(Sanitizers, ThreadSanitizerRunsIsolatedTestsSafely) {
#ifndef PROGRAM_e2e_thread_sanitizer
    GTEST_SKIP() << "this build is instrumented with another sanitizer, which ThreadSanitizer "
                    "cannot join";
#else
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        const Outcome outcome = json_run(PROGRAM_e2e_thread_sanitizer, {"--test-threads", threads});
        if (contains(outcome.out + outcome.err, "ThreadSanitizer: unexpected memory mapping")) {
            GTEST_SKIP() << "ThreadSanitizer cannot run with this kernel's address-space layout";
        }
        EXPECT_EQ(outcome.status, 101);
        EXPECT_FALSE(contains(outcome.out, "multi-threaded fork")) << outcome.out;
        const char* const race = "WARNING: ThreadSanitizer: data race";
        expect_records(outcome.out,
                       {
                           {"race::unguarded_counter", "failed", race, ""},
                           {"threads::two", "ok", "", ""},
                           {"threads::four", "ok", "", ""},
                           {"threads::eight", "ok", "", ""},
                           {"threads::atomic_flag", "ok", "", ""},
                           {"threads::after_the_crash", "ok", "", ""},
                           {"processes::child_exits", "ok", "", ""},
                           {"processes::worker_crashes", "failed", "killed by signal 9", ""},
                       });
        EXPECT_TRUE(contains(outcome.out, R"("message": "ThreadSanitizer: data race")"))
            << outcome.out;
    }
#endif
}

// The lines gcov counts in the coverage program's source, by the "count: N" note each marked
// line carries: what gcov says and what the note says.
auto marked_counts(const std::string& gcov_text)
    -> std::vector<std::pair<std::string, std::string>> {
    // "        3:   17:    g_sum += 3;  // count: 3"
    static const std::regex line(R"(^\s*([0-9]+|#####|-)\*?:\s*([0-9]+):.*// count: ([0-9]+)$)");
    std::vector<std::pair<std::string, std::string>> counts;
    std::istringstream lines(gcov_text);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_search(text, match, line)) {
            counts.emplace_back("line " + match[2].str() + " counted " + match[1].str(),
                                "line " + match[2].str() + " counted " + match[3].str());
        }
    }
    return counts;
}

// Tests run in workers that end with _exit, exit or a crash, and a test's counts are written
// after it ends: every marked line is counted as often as the tests ran it, those of a test
// whose worker a later test crashed included.
TEST(Coverage, CountsOfIsolatedTestsReachTheCoverageData) {
    const std::string gcov = GCOV;
    if (gcov.empty()) GTEST_SKIP() << "needs gcov, which comes with GCC (Debian's gcc)";
    const TempDir data;
    // The data file would be written beside the object file; GCOV_PREFIX_STRIP takes away every
    // folder of that path, so it lands in the temporary folder instead, and the object's notes
    // file is copied beside it for gcov.
    const std::filesystem::path object = COVERAGE_OBJECT;
    const std::filesystem::path notes = std::filesystem::path(object).replace_extension(".gcno");
    int depth = 0;
    for (const auto& part : object.parent_path().relative_path()) {
        (void)part;
        ++depth;
    }
    const std::string data_path = data.path();
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(threads);
        std::filesystem::remove_all(data_path);
        std::filesystem::create_directories(data_path);
        const Outcome outcome =
            run_program(PROGRAM_e2e_coverage, {"--test-threads", threads},
                        {"GCOV_PREFIX=" + data_path, "GCOV_PREFIX_STRIP=" + std::to_string(depth)});
        EXPECT_EQ(outcome.status, 101) << outcome.out;
        EXPECT_TRUE(contains(outcome.out, "test counts::e_crashes ... FAILED")) << outcome.out;
        const std::filesystem::path written =
            data_path / object.filename().replace_extension(".gcda");
        ASSERT_TRUE(std::filesystem::exists(written)) << outcome.out << outcome.err;
        std::filesystem::copy_file(notes, data_path / notes.filename());

        Invocation in_source;
        in_source.executable = gcov;
        in_source.program = gcov;
        in_source.args = {"--stdout", written.string()};
        in_source.cwd = HARNESS_SOURCE_DIR;
        const Outcome annotated = run_harness(in_source);
        ASSERT_EQ(annotated.status, 0) << annotated.err;
        const auto counts = marked_counts(annotated.out);
        EXPECT_EQ(counts.size(), 4U) << annotated.out;
        for (const auto& [counted, noted] : counts) EXPECT_EQ(counted, noted);
    }
}

}  // namespace
