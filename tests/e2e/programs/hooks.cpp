// A program with its own main and two set-ups and two tear-downs of the run; HOOKS_FAIL names
// the hook that fails: "set-up" (a failed check), "throw" (an exception) or "tear-down".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <harness/harness.hpp>
#include <stdexcept>

namespace {

auto failing(const char* hook) -> bool {
    const char* chosen = std::getenv("HOOKS_FAIL");
    return chosen != nullptr && std::strcmp(chosen, hook) == 0;
}

pid_t g_set_up_in = 0;

}  // namespace

HARNESS_SET_UP_RUN() {
    std::printf("first set-up\n");
    g_set_up_in = ::getpid();
    HARNESS_CHECK(!failing("set-up"));
}

HARNESS_SET_UP_RUN() {
    std::printf("second set-up\n");
    if (failing("throw")) throw std::runtime_error("no database");
}

HARNESS_TEAR_DOWN_RUN() {
    std::printf("first tear-down\n");
    HARNESS_CHECK(!failing("tear-down"));
}

HARNESS_TEAR_DOWN_RUN() {
    std::printf("second tear-down\n");
}

HARNESS_TEST("hooks::after_the_set_up") {
    HARNESS_CHECK_NE(g_set_up_in, 0);
    std::printf("test in %s\n", g_set_up_in == ::getpid() ? "the harness process" : "a worker");
}

HARNESS_TEST("hooks::ignored", harness::ignored) {}

auto main(int argc, char** argv) -> int {
    std::fprintf(stderr, "main: before the run\n");
    const int status = harness::run(argc, argv);
    std::fprintf(stderr, "main: after the run, status %d\n", status);
    return status;
}
