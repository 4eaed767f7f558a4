// The checks of the public header as a program built on the library reports them: recorded
// failures in order, the exception and closeness checks, values of users' own types, and
// context scopes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace {

// In a sanitizer build the runtime reports the crash inside the test itself, which then exits.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

auto run_checks(std::vector<std::string> args) -> Outcome {
    Invocation invocation;
    invocation.executable = PROGRAM_e2e_checks;
    invocation.program = PROGRAM_e2e_checks;
    invocation.args = std::move(args);
    invocation.env = {"HARNESS_UNSTABLE=1"};
    return run_harness(invocation);
}

// The whole report, one test at a time: every failure report with its location and values, in
// the order the failures happened, among what the tests printed.
TEST(Checks, FailuresAreReportedAsDocumented) {
    const Outcome outcome = run_checks({"--test-threads", "1", "--skip", "then_a_crash"});
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(outcome.err, "");
    expect_golden("checks_pretty", "out", mask_variable_parts(outcome.out));
}

// In process the reports reach each test's output in the same order as in a worker, also while
// the harness drains what the test printed before them.
TEST(Checks, InProcessReportsTheSame) {
    const std::vector<std::string> args = {
        "-Z",     "unstable-options", "--test-threads", "1",
        "--skip", "then_a_crash",     "--skip",         "thread"};
    std::vector<std::string> in_process = args;
    in_process.push_back("--force-run-in-process");
    const Outcome isolated = run_checks(args);
    const Outcome threads = run_checks(in_process);
    EXPECT_EQ(threads.status, 101);
    EXPECT_NE(threads.out.find("failed a check at"), std::string::npos);
    EXPECT_EQ(mask_variable_parts(threads.out), mask_variable_parts(isolated.out));
}

// A test's ending is its first failure: the first recorded one even when a fatal check or an
// exception ends it, while an ending seen from outside (a crash) is reported as such.
TEST(Checks, TheFirstFailureIsTheEnding) {
    const Outcome outcome =
        run_checks({"-Z", "unstable-options", "--format", "json", "--test-threads", "1",
                    "recorded::", "exceptions::recorded_forms"});
    struct Row {
        const char* name;
        const char* message;
    };
    const Row rows[] = {
        {"recorded::several_in_order",
         R"(check failed: parse_digit(\"2\") == 3\n  left: 2\n right: 3)"},
        {"recorded::then_a_fatal_check",
         R"(check failed: parse_digit(\"9\") <= 8\n  left: 9\n right: 8)"},
        {"recorded::then_an_exception",
         R"(check failed: \"text\" == \"other text\"\n  left: \"text\"\n right: \"other text\")"},
        {"recorded::from_a_thread",
         R"(check failed: parse_digit(\"7\") == 6\n  left: 7\n right: 6)"},
        {"exceptions::recorded_forms",
         R"(check failed: parse_digit(\"5\") throws\n threw: nothing)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto record =
            outcome.out.find(std::string("\"name\": \"") + row.name + "\", \"event\": \"failed\"");
        ASSERT_NE(record, std::string::npos) << outcome.out;
        const auto end = outcome.out.find('\n', record);
        EXPECT_NE(outcome.out.substr(record, end - record)
                      .find(std::string("\"message\": \"") + row.message + "\" }"),
                  std::string::npos)
            << outcome.out.substr(record, end - record);
    }
    EXPECT_NE(
        outcome.out.find("\"name\": \"recorded::expected_by_should_panic\", \"event\": \"ok\""),
        std::string::npos);
    if (kSanitized) return;
    // The crash ends the test, and the failure recorded before it is in its output.
    const std::string crash = mask_variable_parts(outcome.out);
    EXPECT_NE(
        crash.find("\"stdout\": \"\\nthread 'recorded::then_a_crash' (<tid>) failed a check at "
                   "tests/e2e/programs/checks.cpp:100:5:\\ncheck failed: false\\n\", "
                   "\"message\": \"killed by signal 11 (Segmentation fault)\" }"),
        std::string::npos)
        << crash;
}

}  // namespace
