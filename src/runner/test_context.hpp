#pragma once

#include <harness/harness.hpp>
#include <string>
#include <string_view>

#include "base/fatal.hpp"
#include "model/test_result.hpp"

// Takes the failure reports of a test that runs on a thread of the harness: they go to that
// test's capture, after everything the test wrote before them.
class ReportSink {
public:
    virtual void write_report(std::string_view bytes) = 0;

protected:
    ReportSink() = default;
    ~ReportSink() = default;
    ReportSink(const ReportSink&) = default;
    auto operator=(const ReportSink&) -> ReportSink& = default;
};

// What the test running on a thread has come to: set up by the runner around the test's
// body, filled by the checks. The first failure, fatal or recorded, gives the test's ending.
// A failed fatal check throws TestFailure after recording here, so a test that swallows the
// exception still fails.
struct TestContext {
    std::string_view name;
    Backtrace backtrace = Backtrace::none;
    // Where a failure report goes: the test's capture when set (tests running as threads),
    // otherwise standard error, which a worker process captures itself.
    ReportSink* report_to = nullptr;
    Ending ending = Ending::none;
    std::string message;
};

// Thrown by a failed check after its report is written; only the runner catches it.
struct TestFailure {};

// The context of the test on this thread. In a worker process every thread of the process
// reaches the one test it runs, through `set_process_context`.
void set_thread_context(TestContext* context);
void set_process_context(TestContext* context);
[[nodiscard]] auto current_context() -> TestContext*;

// Records the failure and writes its report, in the form of the fatal error report with
// the test's name as the thread's name: "\nthread '{name}' ({tid}) panicked at
// {file}:{line}:{column}:\n{message}\n", then the backtrace note or trace. A recorded failure,
// after which the test goes on, says "failed a check at" and has no note.
void report_failure(TestContext& context, const harness::detail::Site& site, Ending ending,
                    std::string_view message,
                    harness::detail::Severity severity = harness::detail::Severity::fatal);

// One line "\ncontext: {parts}" per context scope open on this thread, the outermost first.
[[nodiscard]] auto context_lines() -> std::string;

// The text of a value shown by a failed comparison.
[[nodiscard]] auto value_text(const harness::detail::Value& value) -> std::string;
