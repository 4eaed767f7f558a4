#pragma once

#include <cstdint>
#include <string>

#include "model/registry.hpp"
#include "model/test_result.hpp"
#include "runner/execute.hpp"
#include "runner/test_context.hpp"

// How a test that returned (or threw) came out, before its output is attached.
struct Verdict {
    Outcome outcome = Outcome::ok;
    Ending ending = Ending::none;
    std::string message;
    BenchFigures bench;
};

// Runs the entry's body on this thread with `context` as its context, catching what a test
// can throw, and judges the result (should-panic, the critical time limit when enforced).
[[nodiscard]] auto run_entry(const ExecutionPlan& plan, const TestEntry& entry,
                             TestContext& context) -> Verdict;

// Judges a test that returned or threw: its ending as recorded in the context, the
// should-panic marking, and the critical limit when it is enforced.
[[nodiscard]] auto judge(const ExecutionPlan& plan, const TestEntry& entry,
                         const TestContext& context, std::uint64_t nanoseconds) -> Verdict;

// The ending text of a test stopped from outside.
[[nodiscard]] auto signal_ending(int signal) -> std::string;
[[nodiscard]] auto exit_ending(int status) -> std::string;
[[nodiscard]] auto stopped_ending(std::uint64_t critical_ns) -> std::string;

// Monotonic nanoseconds.
[[nodiscard]] auto monotonic_ns() -> std::uint64_t;
