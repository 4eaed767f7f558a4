/*
 * Checks how sanitizer reports noted during a test turn into its verdict. The table test makes a
 * TestContext whose report_to points at a ReportsKept sink and sets it as the thread's context. It
 * then runs each row's body through run_entry and compares outcome, ending and message with the
 * row. The second test uses the mark functions alone: mark_sanitizer_reports takes a position, and
 * sanitizer_report_since gives the text of the first report noted after it, or nullopt.
 */
#include "runner/sanitizer_reports.hpp"

#include <gtest/gtest.h>

#include <harness/harness.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/run_one.hpp"
#include "runner/test_context.hpp"

namespace {

// A report made by a test's body fails the test with the first report's text, whatever the
// should-panic marking says; a test that failed before its report keeps its first failure.
// Keeps the failure reports a test makes, as a test's own capture would.
class ReportsKept final : public ReportSink {
public:
    // Appends, so every report written during one row stays in the same string.
    void write_report(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

TEST(SanitizerReports, AReportMadeDuringATestFailsIt) {
    struct Row {
        const char* what;
        // A plain function pointer: the unary + before each row's lambda turns that captureless
        // lambda into one.
        void (*body)();
        std::optional<std::string_view> should_panic;
        Outcome outcome;
        Ending ending;
        const char* message;
    };
    const Row rows[] = {
        {"no report", +[] {}, std::nullopt, Outcome::ok, Ending::none, ""},
        {"undefined behaviour",
         +[] { note_sanitizer_report("UndefinedBehaviorSanitizer: overflow"); }, std::nullopt,
         Outcome::failed, Ending::sanitizer, "UndefinedBehaviorSanitizer: overflow"},
        {"data race", +[] { note_sanitizer_report("ThreadSanitizer: data race"); }, std::nullopt,
         Outcome::failed, Ending::sanitizer, "ThreadSanitizer: data race"},
        {"two reports, the first named",
         +[] {
             note_sanitizer_report("AddressSanitizer: heap-buffer-overflow");
             note_sanitizer_report("UndefinedBehaviorSanitizer: overflow");
         },
         std::nullopt, Outcome::failed, Ending::sanitizer,
         "AddressSanitizer: heap-buffer-overflow"},
        {"should-panic test that then fails as expected",
         +[] {
             note_sanitizer_report("UndefinedBehaviorSanitizer: overflow");
             harness::fail("expected");
         },
         std::string_view("expected"), Outcome::failed, Ending::sanitizer,
         "UndefinedBehaviorSanitizer: overflow"},
        {"failed check, then a report",
         +[] {
             // The check failure is thrown first and the report is noted while it unwinds;
             // rethrowing keeps the check as the verdict's ending and "first" as its message.
             try {
                 harness::fail("first");
             } catch (...) {
                 note_sanitizer_report("UndefinedBehaviorSanitizer: overflow");
                 throw;
             }
         },
         std::nullopt, Outcome::failed, Ending::check, "first"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestEntry entry;
        entry.name = "sanitized::test";
        entry.test = row.body;
        entry.should_panic = row.should_panic;
        ReportsKept reports;
        TestContext context;
        context.name = entry.name;
        context.report_to = &reports;
        // Set before run_entry and cleared right after, since `context` is a local of this
        // iteration and a pointer left behind would outlive it.
        set_thread_context(&context);
        const Verdict verdict = run_entry(ExecutionPlan{}, entry, context);
        set_thread_context(nullptr);
        EXPECT_EQ(verdict.outcome, row.outcome);
        EXPECT_EQ(verdict.ending, row.ending);
        EXPECT_EQ(verdict.message, row.message);
    }
}

// Reports made before a test started are not its own.
TEST(SanitizerReports, AReportBeforeTheMarkIsNotCounted) {
    note_sanitizer_report("ThreadSanitizer: data race");
    const SanitizerMark mark = mark_sanitizer_reports();
    EXPECT_EQ(sanitizer_report_since(mark), std::nullopt);
    note_sanitizer_report("UndefinedBehaviorSanitizer: overflow");
    note_sanitizer_report("AddressSanitizer: heap-buffer-overflow");
    // There are two reports after the mark, and the first one noted is returned, not the latest.
    EXPECT_EQ(sanitizer_report_since(mark), "UndefinedBehaviorSanitizer: overflow");
    // A fresh mark lies past every report noted so far.
    EXPECT_EQ(sanitizer_report_since(mark_sanitizer_reports()), std::nullopt);
}

}  // namespace
