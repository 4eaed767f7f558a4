// The consumer project's tests: names that break on their way through CTest and other build
// tools (every one must be registered and run as it is), a test that fails, an ignored one,
// and one whose output must reach CTest's log.
#include <cstdio>
#include <harness/harness.hpp>

HARNESS_TEST("names::with spaces") {}
HARNESS_TEST("names::comma,separated") {}
HARNESS_TEST("names::[brackets]") {}
HARNESS_TEST("names::unbalanced[bracket") {}
HARNESS_TEST("names::closing]=]bracket") {}
HARNESS_TEST("names::\"double\" and 'single' quotes") {}
HARNESS_TEST("names::semi;colon") {}
HARNESS_TEST("names::dollar$sign and ${NOT_A_VARIABLE}") {}
HARNESS_TEST("names::back\\slash") {}
HARNESS_TEST("names::non-ascii é 名前") {}
HARNESS_TEST("checks::fails_on_purpose") {
    HARNESS_CHECK_EQ(1 + 1, 3);
}
HARNESS_TEST("checks::ignored", harness::ignored("never runs")) {}
HARNESS_TEST("output::prints") {
    std::printf("consumer output reaches the log\n");
}
