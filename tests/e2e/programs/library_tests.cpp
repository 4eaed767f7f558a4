// Tests kept in a static library: nothing refers to them, so only a whole-archive link keeps them.
#include <harness/harness.hpp>

HARNESS_TEST("library::kept_by_a_whole_link") {
    HARNESS_CHECK(true);
}
