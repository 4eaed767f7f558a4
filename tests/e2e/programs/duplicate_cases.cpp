// A table with two cases of one label: two tests of one name, refused as any two are.
#include <harness/harness.hpp>

inline constexpr harness::Case<int> kCases[] = {{"one", 1}, {"two", 2}, {"one", 3}};

HARNESS_TEST_TABLE("cases", kCases, value) {
    HARNESS_CHECK_GT(value, 0);
}
