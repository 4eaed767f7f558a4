#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "base/io_error.hpp"
#include "model/registry.hpp"
#include "model/run_settings.hpp"
#include "model/test_result.hpp"
#include "runner/test_context.hpp"

enum class Isolation { processes, threads };
enum class Capture { on, off };

// What one phase of a run carries out: the entries in the order they run (tests, or the
// benchmarks that --bench measures), and how.
struct ExecutionPlan {
    std::vector<const TestEntry*> entries;
    // The entries are benchmarks to measure, one at a time.
    bool measure = false;
    std::uint64_t threads = 1;
    Isolation isolation = Isolation::processes;
    Capture capture = Capture::on;
    // Passed tests keep their output too (--show-output).
    bool keep_passed_output = false;
    bool fail_fast = false;
    // Ignored entries run too (--ignored, --include-ignored).
    bool run_ignored = false;
    std::optional<TimeLimits> limits;
    Backtrace backtrace = Backtrace::none;
};

// Told of each test as the run goes: `started` before the test's other events (not for
// ignored or never-run tests), `warned` when it is still running at its warning limit,
// `finished` once per entry, in the order they end. An error stops the run at once.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    [[nodiscard]] virtual auto started(std::size_t index) -> std::expected<void, IoError> = 0;
    [[nodiscard]] virtual auto warned(std::size_t index) -> std::expected<void, IoError> = 0;
    [[nodiscard]] virtual auto finished(TestResult result) -> std::expected<void, IoError> = 0;
    // The results at hand are all told: what they wrote may go out together.
    [[nodiscard]] virtual auto settled() -> std::expected<void, IoError> = 0;
};

// Runs the plan; every entry is reported finished exactly once (as not run when --fail-fast
// stopped the run first), unless the observer fails.
[[nodiscard]] auto execute(const ExecutionPlan& plan, RunObserver& observer)
    -> std::expected<void, IoError>;

// The warning and critical limits of an entry, in nanoseconds; none without time limits.
struct EntryLimits {
    std::uint64_t warn_ns = 0;
    std::uint64_t critical_ns = 0;
    bool enforced = false;
};
[[nodiscard]] auto limits_for(const ExecutionPlan& plan, const TestEntry& entry)
    -> std::optional<EntryLimits>;
