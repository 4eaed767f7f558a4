// A test that leaves processes behind: a child and a grandchild (a double fork) that go on
// after the test has returned. They write their pids to the file HARNESS_E2E_PIDS names, then
// sleep, then print a line that must reach no test's output.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <harness/harness.hpp>
#include <thread>

#include "note_pid.hpp"

namespace {

int g_ready[2];

// Notes its pid, says so through the pipe (so that the test returns only once both have), and
// lingers.
void linger() {
    note_pid();
    (void)!write(g_ready[1], "x", 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("printed after the test that started me ended\n");
    std::this_thread::sleep_for(std::chrono::seconds(30));
    _exit(0);
}

}  // namespace

HARNESS_TEST("a::leaves_processes_behind") {
    HARNESS_CHECK_EQ(pipe(g_ready), 0);
    if (fork() == 0) linger();
    const pid_t middle = fork();
    if (middle == 0) {
        if (fork() == 0) linger();
        _exit(0);
    }
    waitpid(middle, nullptr, 0);
    char ready[2];
    HARNESS_CHECK_EQ(read(g_ready[0], ready, 1) + read(g_ready[0], ready + 1, 1), 2);
}

HARNESS_TEST("b::runs_while_they_would_print") {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    harness::fail("failing, to show what was captured");
}
