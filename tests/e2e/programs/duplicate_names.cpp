// Two tests of one name: the harness refuses to run or list them.
#include <harness/harness.hpp>

HARNESS_TEST("twice::named") {}
HARNESS_TEST("twice::named") {}
HARNESS_TEST("once::named") {}
