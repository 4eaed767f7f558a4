#pragma once

#include <expected>

#include "base/io_error.hpp"
#include "runner/execute.hpp"

// Runs the plan on threads of this process (--force-run-in-process): the same events, without
// surviving a crash or stopping a hung test.
[[nodiscard]] auto run_in_threads(const ExecutionPlan& plan, RunObserver& observer)
    -> std::expected<void, IoError>;
