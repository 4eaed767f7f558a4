// A run to be stopped from outside: a test that passes, one that hangs with a child process of
// its own, and tests after it that never start when the tests run one at a time. The hanging
// test and its child write their pids to the file HARNESS_E2E_PIDS names once they are running,
// so that whoever stops the run knows when, and can check that neither survives it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <harness/harness.hpp>

#include "note_pid.hpp"

HARNESS_TEST("a::passes") {}

HARNESS_TEST("b::hangs_with_a_child") {
    std::printf("printed before the stop\n");
    std::fflush(stdout);
    if (fork() == 0) {
        note_pid();
        for (;;) pause();
    }
    // The child's pid first, then this one's: two lines say both are running.
    sleep(1);
    note_pid();
    for (;;) pause();
}

HARNESS_TEST("c::never_starts") {}
HARNESS_TEST("d::never_starts") {}
