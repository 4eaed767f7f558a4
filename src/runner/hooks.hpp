#pragma once

#include <harness/harness.hpp>
#include <optional>
#include <span>
#include <string>

#include "base/fatal.hpp"

// Whether the hooks after one that failed still run: set-ups stop, since what follows may need
// what failed; tear-downs go on, so that each releases what it can.
enum class AfterFailure { stop, go_on };

struct HookFailure {
    const harness::detail::Hook* hook = nullptr;
    std::string message;
};

// Runs the run's hooks in order on this thread. Each runs as a test's body does: a failed
// check or an uncaught exception stops it with a failure report, in the form of a test's, on
// standard error, with `name` as the thread's name. While they run, what they print on
// standard output goes to standard error too, so that the report on standard output stays
// whole whatever its format. Gives the first failure.
[[nodiscard]] auto run_hooks(std::span<const harness::detail::Hook* const> hooks,
                             std::string_view name, Backtrace backtrace, AfterFailure after)
    -> std::optional<HookFailure>;
