/*
 * Sends a plan to the process pool when its isolation is processes, and to the thread pool
 * otherwise.
 */
#include "runner/execute.hpp"

#include "runner/process_pool.hpp"
#include "runner/thread_pool.hpp"

auto execute(const ExecutionPlan& plan, RunObserver& observer) -> std::expected<void, IoError> {
    return plan.isolation == Isolation::processes ? run_in_processes(plan, observer)
                                                  : run_in_threads(plan, observer);
}
