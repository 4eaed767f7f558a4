#include "base/fatal.hpp"

#include <execinfo.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fake_environment.hpp"
#include "fd_capture.hpp"

namespace {

constexpr std::string_view kNote =
    "note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace\n";
constexpr std::string_view kTraceHeading = "stack backtrace:\n";

auto report_of(const char* message) -> std::string {
    FdCapture err(STDERR_FILENO);
    try {
        fatal(message);
    } catch (const FatalStop&) {
    }
    return err.finish();
}

// The first thread is "main" with the process id; any other thread is unnamed with its
// own kernel id. The note line comes with the first report only.
TEST(Fatal, NamesTheThreadAndNotesTheBacktraceVariableOnce) {
    const FakeEnvironment env;
    const FatalReportScope scope(env);
    const std::string first = report_of("first");
    EXPECT_TRUE(
        first.starts_with("\nthread 'main' (" + std::to_string(::getpid()) + ") panicked at "))
        << first;
    EXPECT_TRUE(first.ends_with(":\nfirst\n" + std::string(kNote))) << first;

    std::string second;
    long tid = 0;
    std::thread([&] {
        tid = ::syscall(SYS_gettid);
        second = report_of("second");
    }).join();
    EXPECT_TRUE(
        second.starts_with("\nthread '<unnamed>' (" + std::to_string(tid) + ") panicked at "))
        << second;
    EXPECT_TRUE(second.ends_with(":\nsecond\n")) << second;
}

// Unset, "0" or not UTF-8: the note. Any other value: a stack trace instead of the note.
TEST(Fatal, BacktraceVariableChoosesBetweenNoteAndTrace) {
    struct Row {
        const char* assignments;
        bool trace;
    };
    constexpr Row rows[] = {
        {"", false},
        {"HARNESS_BACKTRACE=0", false},
        {"HARNESS_BACKTRACE=\xFF", false},
        {"HARNESS_BACKTRACE=1", true},
        {"HARNESS_BACKTRACE=full", true},
        {"HARNESS_BACKTRACE=yes", true},
        {"HARNESS_BACKTRACE=", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.assignments);
        const FakeEnvironment env(row.assignments);
        const FatalReportScope scope(env);
        const std::string report = report_of("stop");
        if (row.trace) {
            EXPECT_NE(report.find(":\nstop\n" + std::string(kTraceHeading)), std::string::npos)
                << report;
            EXPECT_EQ(report.find("note:"), std::string::npos) << report;
        } else {
            EXPECT_TRUE(report.ends_with(":\nstop\n" + std::string(kNote))) << report;
        }
    }
}

// The variable is read at the first fatal error, not when the scope is made, and the
// answer is kept for the reports after it.
TEST(Fatal, ReadsTheBacktraceVariableOnceAtTheFirstReport) {
    FakeEnvironment env;
    const FatalReportScope scope(env);
    env.set("HARNESS_BACKTRACE", "1");
    EXPECT_EQ(env.reads(), "");
    EXPECT_NE(report_of("first").find(kTraceHeading), std::string::npos);
    env.set("HARNESS_BACKTRACE", "0");
    const std::string second = report_of("second");
    EXPECT_NE(second.find(kTraceHeading), std::string::npos) << second;
    EXPECT_EQ(env.reads(), "HARNESS_BACKTRACE");
}

// A scope covers the reports made while it lives; the one around it applies again after.
TEST(Fatal, AnInnerScopeGivesWayToTheOuterOne) {
    const FakeEnvironment outer_env("HARNESS_BACKTRACE=1");
    const FatalReportScope outer(outer_env);
    {
        const FakeEnvironment inner_env;
        const FatalReportScope inner(inner_env);
        EXPECT_TRUE(report_of("inner").ends_with(kNote));
    }
    EXPECT_NE(report_of("outer").find(kTraceHeading), std::string::npos);
}

// The frames of one trace as the addresses in its lines, which end with "[0x...]".
auto trace_frames(const std::string& report) -> std::vector<std::uintptr_t> {
    std::vector<std::uintptr_t> frames;
    std::size_t at = report.find(kTraceHeading);
    if (at == std::string::npos) return frames;
    at += kTraceHeading.size();
    while (at < report.size()) {
        const std::size_t end = report.find('\n', at);
        const std::string line = report.substr(at, end - at);
        const std::size_t open = line.rfind("[0x");
        frames.push_back(
            open == std::string::npos
                ? 0
                : std::stoull(line.substr(open + 3, line.size() - open - 4), nullptr, 16));
        at = end == std::string::npos ? report.size() : end + 1;
    }
    return frames;
}

// Takes the trace of its own frame, then stops from that same frame.
[[gnu::noinline]] void stop_here(std::vector<std::uintptr_t>& own) {
    std::array<void*, 128> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    for (int i = 0; i < count; ++i) own.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
    fatal("stop");
}

auto trace_of_stop_here(const char* assignments, std::vector<std::uintptr_t>& own)
    -> std::vector<std::uintptr_t> {
    const FakeEnvironment env(assignments);
    const FatalReportScope scope(env);
    FdCapture err(STDERR_FILENO);
    try {
        stop_here(own);
    } catch (const FatalStop&) {
    }
    return trace_frames(err.finish());
}

// The short trace starts at the function that called fatal: it has that function's own
// frames, the failing one first. The full trace has the two frames of the report machinery
// before them.
TEST(Fatal, ShortTraceStartsAtTheCallerOfFatal) {
    struct Row {
        const char* assignments;
        std::size_t machinery;
    };
    constexpr Row rows[] = {{"HARNESS_BACKTRACE=1", 0}, {"HARNESS_BACKTRACE=full", 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.assignments);
        std::vector<std::uintptr_t> own;
        const std::vector<std::uintptr_t> trace = trace_of_stop_here(row.assignments, own);
        ASSERT_GE(own.size(), 2U);
        ASSERT_EQ(trace.size(), row.machinery + own.size());
        // After the machinery comes stop_here itself (at its call of fatal, not of
        // backtrace), then the same callers that stop_here saw.
        const auto callers = static_cast<std::ptrdiff_t>(row.machinery + 1);
        EXPECT_EQ(std::vector(trace.begin() + callers, trace.end()),
                  std::vector(own.begin() + 1, own.end()));
    }
}

}  // namespace
