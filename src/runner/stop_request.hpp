#pragma once

#include <string>

// A run stopped from outside: SIGTERM (a build system's timeout) or SIGINT (Ctrl-C). The
// handlers only note the signal and wake the loop that owns the run, which stops the running
// tests, reports them unfinished and the rest not run, and ends the run as a failure.

// Installs the handlers for SIGTERM and SIGINT, once; the run calls it as its tests start, so
// that a program that runs no test keeps the default dispositions. A process forked from the
// harness (a worker, a test's child) that gets one of these signals before it sets its own
// handlers dies of it as by default.
void install_stop_handlers();

// The signal that asked the run to stop, or 0.
[[nodiscard]] auto stop_signal() -> int;

// The descriptor (an eventfd) that the handlers write to, so that a loop asleep in poll wakes;
// -1 for none. The loop that sets it clears it before the descriptor closes.
void set_stop_wake(int fd);

// "the run was stopped by signal 15 (Terminated)": why tests ended unfinished or never ran.
[[nodiscard]] auto stop_reason(int signal) -> std::string;
