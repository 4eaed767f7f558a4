// Built with UndefinedBehaviorSanitizer in its default mode, which prints a report and carries
// on. Two tests overflow at the same source location, which the sanitizer reports only once per
// process; a should-panic test overflows before it fails as expected.
#include <climits>
#include <harness/harness.hpp>

namespace {

volatile int g_largest = INT_MAX;

__attribute__((noinline)) auto add(int a, int b) -> int {
    return a + b;
}

}  // namespace

HARNESS_TEST("arithmetic::a_overflows") {
    const int sum = add(g_largest, 1);
    harness::black_box(sum);
}

HARNESS_TEST("arithmetic::b_overflows_at_the_same_place") {
    const int sum = add(g_largest, 1);
    harness::black_box(sum);
}

HARNESS_TEST("arithmetic::c_stays_in_range") {
    HARNESS_CHECK_EQ(add(2, 3), 5);
}

HARNESS_TEST("arithmetic::d_overflows_then_fails_as_expected", harness::should_panic("too large")) {
    const int sum = add(g_largest, 1);
    harness::black_box(sum);
    harness::fail("too large");
}
