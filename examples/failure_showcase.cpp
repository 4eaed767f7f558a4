// What the harness does with tests that go wrong. Every test here but the first fails, each in
// its own way, and the run goes on to report them all.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <harness/harness.hpp>
#include <stdexcept>
#include <thread>

#include "numbers.hpp"

HARNESS_TEST("showcase::passes") {
    HARNESS_CHECK_EQ(numbers::sum("1,2"), 3);
}

HARNESS_TEST("showcase::check_fails") {
    std::printf("about to compare\n");
    // 2 + 2 is 4, so this check fails after the line above was printed.
    HARNESS_CHECK_EQ(numbers::sum("2,2"), 5);
}

HARNESS_TEST("showcase::fail_called") {
    harness::fail("the fixture file is missing");
}

HARNESS_TEST("showcase::throws") {
    (void)numbers::sum("1,two");
}

HARNESS_TEST("showcase::segfaults") {
    std::printf("about to dereference null\n");
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

HARNESS_TEST("showcase::aborts") {
    std::abort();
}

HARNESS_TEST("showcase::exits") {
    std::printf("calling exit(3)\n");
    // exit(3) ends the whole process with status 3 from inside the body.
    std::exit(3);
}

HARNESS_TEST("showcase::terminates") {
    std::terminate();
}

HARNESS_TEST("showcase::hangs") {
    std::printf("going to sleep\n");
    // The sleep lasts an hour, so the test ends only if something else stops it.
    std::this_thread::sleep_for(std::chrono::hours(1));
}

HARNESS_TEST("showcase::prints_from_a_thread") {
    std::thread worker([] { std::printf("printed from a second thread\n"); });
    worker.join();
    harness::fail("failing after a thread printed");
}

HARNESS_TEST("showcase::prints_from_a_child") {
    const pid_t child = fork();
    if (child == 0) {
        std::printf("printed by a child process\n");
        _exit(0);
    }
    // The child's status is not wanted, so waitpid gets a null pointer for it.
    waitpid(child, nullptr, 0);
    harness::fail("failing after a child printed");
}

HARNESS_TEST("showcase::prints_invalid_utf8") {
    // The line mixes bytes that are not UTF-8 with markup and control characters that report
    // formats must escape.
    std::printf("not UTF-8: \xff\xfe; markup: <a href=\"x\">]]></a> & \x01\x1b[31m\n");
    harness::fail("failing after printing bytes no report format can carry as they are");
}

// An empty body passes, which is a failure for a test marked should_panic.
HARNESS_TEST("showcase::should_panic_but_passes", harness::should_panic) {}

// The message "underflow" does not contain "overflow", so the marking is not met although the test
// fails.
HARNESS_TEST("showcase::should_panic_with_other_message", harness::should_panic("overflow")) {
    harness::fail("underflow");
}
