// A program with a main of its own, linked with harness::harness_no_main: main does what it
// must before any test (here, read its configuration), then hands over to harness::run and
// returns its exit status. The run's set-up and tear-down hooks run around the tests only.
#include <cstdio>
#include <cstdlib>
#include <harness/harness.hpp>
#include <string>

#include "numbers.hpp"

namespace {

// Made by main before the run: every test sees it, in whichever process it runs.
std::string g_separator;
// Made by the run's set-up, in the harness process before any test starts: the worker
// processes that run the tests start as copies of it, so they see it too.
long g_expected_total = 0;

}  // namespace

HARNESS_SET_UP_RUN() {
    g_expected_total = numbers::sum("40,2");
    // What a hook prints goes to standard error, beside the report rather than into it.
    std::printf("own_main: the run is set up\n");
}

HARNESS_TEAR_DOWN_RUN() {
    std::printf("own_main: the run is torn down\n");
}

HARNESS_TEST("own_main::sees_what_main_made") {
    HARNESS_CHECK_EQ(g_separator, ",");
}

HARNESS_TEST("own_main::sees_what_the_set_up_made") {
    HARNESS_CHECK_EQ(numbers::sum("40" + g_separator + "2"), g_expected_total);
}

auto main(int argc, char** argv) -> int {
    const char* separator = std::getenv("OWN_MAIN_SEPARATOR");
    g_separator = separator != nullptr ? separator : ",";
    return harness::run(argc, argv);
}
