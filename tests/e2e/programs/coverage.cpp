// Built with --coverage: each test runs a marked line a known number of times, in worker
// processes that end with _exit or are killed. gcov must count every marked line as often as
// the tests ran it ("count: N" on the line).
#include <csignal>
#include <cstdlib>
#include <harness/harness.hpp>

namespace {

int g_sum;

__attribute__((noinline)) void once() {
    g_sum += 1;  // count: 1
}
__attribute__((noinline)) void three_times() {
    g_sum += 3;  // count: 3
}
__attribute__((noinline)) void before_exit() {
    g_sum += 5;  // count: 1
}
__attribute__((noinline)) void before_crash() {
    g_sum += 7;  // count: 1
}

}  // namespace

HARNESS_TEST("counts::a_once") {
    once();
}

HARNESS_TEST("counts::b_three_times") {
    for (int i = 0; i < 3; ++i) three_times();
}

// Ends its worker with exit: what it counted is written as the process exits.
HARNESS_TEST("counts::c_then_exit") {
    before_exit();
    std::exit(0);
}

// Runs first in a worker that a later test crashes.
HARNESS_TEST("counts::d_before_a_crash") {
    before_crash();
}

HARNESS_TEST("counts::e_crashes") {
    std::raise(SIGSEGV);
}
