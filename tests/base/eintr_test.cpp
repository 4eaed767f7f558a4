#include "base/eintr.hpp"

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <initializer_list>

namespace {

// A call that fails with `failures` errnos in turn, then gives `success`.
struct ScriptedCall {
    std::initializer_list<int> failures;
    ssize_t success;
    int calls = 0;

    auto operator()() -> ssize_t {
        if (static_cast<std::size_t>(calls) < failures.size()) {
            errno = failures.begin()[calls++];
            return -1;
        }
        ++calls;
        return success;
    }
};

TEST(RetryOnEintr, RepeatsInterruptedCallsUntilAnotherResult) {
    ScriptedCall call{{EINTR, EINTR}, 7};
    EXPECT_EQ(retry_on_eintr([&] { return call(); }), 7);
    EXPECT_EQ(call.calls, 3);
}

TEST(RetryOnEintr, GivesOtherFailuresBackAtOnceWithTheirErrno) {
    ScriptedCall call{{EINTR, EBADF, EINTR}, 7};
    EXPECT_EQ(retry_on_eintr([&] { return call(); }), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(call.calls, 2);
}

// Zero and other non-negative results are results, whatever errno holds.
TEST(RetryOnEintr, TakesZeroAsAResult) {
    errno = EINTR;
    ScriptedCall call{{}, 0};
    EXPECT_EQ(retry_on_eintr([&] { return call(); }), 0);
    EXPECT_EQ(call.calls, 1);
}

}  // namespace
