#pragma once

#include <expected>

#include "base/io_error.hpp"
#include "runner/execute.hpp"

// Runs the plan in worker processes: a crash, an exit or a hang ends only its own test.
[[nodiscard]] auto run_in_processes(const ExecutionPlan& plan, RunObserver& observer)
    -> std::expected<void, IoError>;
