#include "base/fatal.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "fd_capture.hpp"

namespace {

auto report_of(const char* message) -> std::string {
    FdCapture err(STDERR_FILENO);
    try {
        fatal(message);
    } catch (const FatalStop&) {
    }
    return err.finish();
}

// The first thread is "main" with the process id; any other thread is unnamed with its
// own kernel id. The note line comes with the first report of the process only.
TEST(Fatal, NamesTheThreadAndNotesTheBacktraceVariableOnce) {
    if (std::getenv("HARNESS_BACKTRACE") != nullptr) GTEST_SKIP() << "HARNESS_BACKTRACE is set";
    const std::string first = report_of("first");
    EXPECT_TRUE(
        first.starts_with("\nthread 'main' (" + std::to_string(::getpid()) + ") panicked at "))
        << first;
    EXPECT_TRUE(first.ends_with(
        ":\nfirst\nnote: run with `HARNESS_BACKTRACE=1` environment variable to display "
        "a backtrace\n"))
        << first;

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

}  // namespace
