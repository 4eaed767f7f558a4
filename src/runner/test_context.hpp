#pragma once

#include <harness/harness.hpp>
#include <string>
#include <string_view>

#include "base/fatal.hpp"
#include "model/test_result.hpp"

// Takes a failure report for the test's own capture (tests running as threads): the runner
// puts it after whatever the test wrote before it.
class ReportSink {
public:
    virtual void report(std::string_view bytes) = 0;

protected:
    ~ReportSink() = default;
};

// What the test running on a thread has come to: set up by the runner around the test's
// body, filled by the checks. A failed check throws TestFailure after recording here, so a
// test that swallows the exception still fails.
struct TestContext {
    std::string_view name;
    Backtrace backtrace = Backtrace::none;
    // Where a failure report goes: the test's own capture when set (tests running as
    // threads), otherwise standard error, which a worker process captures itself.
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
// {file}:{line}:{column}:\n{message}\n", then the backtrace note or trace.
void report_failure(TestContext& context, const harness::detail::Site& site, Ending ending,
                    std::string_view message);

// The text of a value shown by a failed comparison.
[[nodiscard]] auto value_text(const harness::detail::Value& value) -> std::string;
