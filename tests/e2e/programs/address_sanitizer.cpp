// Built with AddressSanitizer: one test reads past the end of a heap buffer, its neighbours
// stay in bounds. The sanitizer's report must fail that test alone and be in its output.
#include <harness/harness.hpp>
#include <vector>

namespace {

// Out of line, so that the compiler cannot see the read is past the end and drop it.
__attribute__((noinline)) auto element(const std::vector<int>& values, std::size_t at) -> int {
    return values.data()[at];
}

}  // namespace

HARNESS_TEST("overflow::a_stays_in_bounds") {
    const std::vector<int> values{1, 2, 3};
    HARNESS_CHECK_EQ(element(values, 2), 3);
}

HARNESS_TEST("overflow::b_reads_past_the_end") {
    const std::vector<int> values{1, 2, 3};
    HARNESS_CHECK_EQ(element(values, 3), 0);
}

HARNESS_TEST("overflow::c_runs_after_the_report") {
    const std::vector<int> values{4, 5};
    HARNESS_CHECK_EQ(element(values, 0), 4);
}
