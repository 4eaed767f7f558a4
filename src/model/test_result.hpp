#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// How a test that was selected to run ended, as the run loop reports it to the writers.
enum class Outcome { ok, failed, ignored, measured, not_run };

// What ended a failed test.
enum class Ending {
    none,
    check,             // a failed check or harness::fail
    exception,         // an uncaught exception
    signal,            // killed by a signal: a crash, abort, std::terminate
    exit,              // exit or _exit inside the test
    stopped_at_limit,  // still running at its critical time limit, and stopped
    over_limit,        // finished, but after its critical time limit
    no_failure,        // a should-panic test that returned
    wrong_failure,     // a should-panic test whose message lacks the expected text
    worker_lost,       // the process running it ended before it did
    sanitizer,         // a sanitizer reported an error while it ran, and the program carried on
    interrupted,       // still running when a signal stopped the whole run
};

struct BenchFigures {
    std::uint64_t median_ns = 0;
    std::uint64_t spread_ns = 0;
};

struct TestResult {
    std::size_t index = 0;  // the test's position in the run's order
    Outcome outcome = Outcome::ok;
    Ending ending = Ending::none;
    // For a failed test the ending as one line of text; for an ignored one its reason.
    std::string message;
    bool ran = false;
    std::uint64_t nanoseconds = 0;
    // The kept output (failed tests, and passed ones when their output is shown), and the
    // number of captured bytes that were not kept.
    std::string output;
    std::uint64_t dropped = 0;
    BenchFigures bench;
};
