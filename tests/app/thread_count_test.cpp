/*
 * Checks how the default thread count is read from HARNESS_THREADS through a fake environment.
 * Unset or non-UTF-8 gives the fake platform's processor count. A positive decimal, with a leading
 * '+' or zeros and up to the 64-bit maximum, is taken as it is. Anything else must throw FatalStop
 * with a report on standard error.
 */
#include "app/thread_count.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/fatal.hpp"
#include "fake_environment.hpp"
#include "fake_platform.hpp"
#include "fd_capture.hpp"

namespace {

// The fake platform's processor count, what an unset variable gives.
constexpr std::uint64_t kProcessors = 4;

struct ThreadCase {
    std::string_view environment;
    std::uint64_t count;  // 0 when the variable must stop the process
};

constexpr auto kThreadCases = std::to_array<ThreadCase>({
    {"", kProcessors},
    // A value that is not UTF-8 counts as unset.
    {"HARNESS_THREADS=\xFF", kProcessors},
    // One is the smallest count: a single thread, not "no value".
    {"HARNESS_THREADS=1", 1},
    {"HARNESS_THREADS=+1", 1},
    {"HARNESS_THREADS=01", 1},
    {"HARNESS_THREADS=2", 2},
    {"HARNESS_THREADS=007", 7},
    {"HARNESS_THREADS=18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
    {"HARNESS_THREADS=0", 0},
    {"HARNESS_THREADS=+0", 0},
    {"HARNESS_THREADS=-1", 0},
    {"HARNESS_THREADS=", 0},
    {"HARNESS_THREADS= 4", 0},
    {"HARNESS_THREADS=abc", 0},
    {"HARNESS_THREADS=18446744073709551616", 0},
});

TEST(ThreadCount, VariableGivesAPositiveCountOrStopsTheProcess) {
    for (const ThreadCase& c : kThreadCases) {
        SCOPED_TRACE(std::string(c.environment));
        const FakeEnvironment env(c.environment);
        const FakePlatform platform(env);
        // Standard error is captured before the call so that both branches can check it; a valid
        // count must print nothing.
        FdCapture error_output(STDERR_FILENO);
        if (c.count != 0) {
            EXPECT_EQ(default_thread_count(platform), c.count);
            EXPECT_EQ(error_output.finish(), "");
        } else {
            EXPECT_THROW((void)default_thread_count(platform), FatalStop);
            // The quoted value is the text after the first '='; for "HARNESS_THREADS=" it is
            // empty, so the report must contain ``.
            const std::string value(c.environment.substr(c.environment.find('=') + 1));
            const std::string report = error_output.finish();
            EXPECT_NE(report.find(":\nHARNESS_THREADS is `" + value +
                                  "`, should be a positive integer.\n"),
                      std::string::npos)
                << report;
        }
    }
}

}  // namespace
