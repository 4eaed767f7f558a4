/*
 * Runs one registered entry on the calling thread and turns what happened into a Verdict.
 * run_entry marks the sanitizer report count, starts the clock, calls the entry's table case,
 * plain test or bench body, and turns an uncaught exception into a failure recorded in the
 * context. judge then weighs the recorded ending against the should-panic text and, when enforced,
 * the critical time limit. A sanitizer report since the mark fails a test that has not failed yet,
 * and a passing test under measurement becomes measured with its bench figures.
 */
#include "runner/run_one.hpp"

#include <string.h>
#include <time.h>

#include <exception>

#include "base/number_text.hpp"
#include "runner/bench.hpp"
#include "runner/sanitizer_reports.hpp"

namespace {

auto contains(std::string_view text, std::string_view part) -> bool {
    return text.find(part) != std::string_view::npos;
}

auto millis(std::uint64_t ns) -> std::string {
    // Integer division truncates, so 1999999 ns reads as "1".
    return decimal(ns / 1'000'000);
}

// Seconds as the shortest decimal that reads back as the same double.
auto seconds_text(std::uint64_t ns) -> std::string {
    // Precisions are tried from 1 up to 17: 1500000000 ns reads back equal at precision 1 as
    // "1.5".
    const double seconds = static_cast<double>(ns) / 1e9;
    char text[48];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*f", precision, seconds);
        if (std::strtod(text, nullptr) == seconds) break;
    }
    std::string out = text;
    while (out.size() > 1 && out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

}  // namespace

auto monotonic_ns() -> std::uint64_t {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The seconds are scaled to nanoseconds and the nanosecond part is added, all in unsigned
    // 64-bit.
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U +
           static_cast<std::uint64_t>(now.tv_nsec);
}

auto limits_for(const ExecutionPlan& plan, const TestEntry& entry) -> std::optional<EntryLimits> {
    if (!plan.limits) return std::nullopt;
    // Any time class other than integration or documentation gets the unit limits.
    const LimitPair& pair =
        entry.time_class == TimeClass::integration     ? plan.limits->integration_limits
        : entry.time_class == TimeClass::documentation ? plan.limits->documentation_limits
                                                       : plan.limits->unit_limits;
    // Plan limits are in milliseconds and are scaled to nanoseconds here: a critical_ms of 500
    // becomes 500000000.
    return EntryLimits{pair.warn_ms * 1'000'000, pair.critical_ms * 1'000'000,
                       plan.limits->fail_on_excess};
}

auto signal_ending(int signal) -> std::string {
    // strsignal can return null, so there is a fallback text.
    const char* description = ::strsignal(signal);
    return "killed by signal " + decimal(signal) + " (" +
           (description != nullptr ? description : "unknown signal") + ")";
}

auto exit_ending(int status) -> std::string {
    return "exited with status " + decimal(status);
}

auto stopped_ending(std::uint64_t critical_ns) -> std::string {
    return "stopped at its time limit of " + millis(critical_ns) + " ms";
}

auto judge(const ExecutionPlan& plan, const TestEntry& entry, const TestContext& context,
           std::uint64_t nanoseconds) -> Verdict {
    Verdict verdict;
    if (entry.should_panic) {
        // A should-panic test passes only if it failed and its message contains the expected text;
        // the verdict then stays ok.
        if (context.ending == Ending::none) {
            verdict = {Outcome::failed, Ending::no_failure, "did not fail as expected", {}};
        } else if (!contains(context.message, *entry.should_panic)) {
            verdict = {Outcome::failed,
                       Ending::wrong_failure,
                       "failed without the expected text \"" + std::string(*entry.should_panic) +
                           "\": " + context.message,
                       {}};
        }
    } else if (context.ending != Ending::none) {
        verdict = {Outcome::failed, context.ending, context.message, {}};
    }
    // Time is judged only for a verdict that is still ok, so an earlier failure keeps its reason.
    // The comparison is strict, so a run of exactly the critical limit passes.
    if (verdict.outcome == Outcome::ok) {
        if (const auto limits = limits_for(plan, entry);
            limits && limits->enforced && nanoseconds > limits->critical_ns) {
            verdict = {Outcome::failed,
                       Ending::over_limit,
                       "took " + seconds_text(nanoseconds) + "s, over its time limit of " +
                           millis(limits->critical_ns) + " ms",
                       {}};
        }
    }
    return verdict;
}

auto run_entry(const ExecutionPlan& plan, const TestEntry& entry, TestContext& context) -> Verdict {
    BenchState bench_state;
    // The mark comes before the body runs, so any report made during the test counts as newer than
    // it.
    const SanitizerMark sanitizer_mark = mark_sanitizer_reports();
    const std::uint64_t start = monotonic_ns();
    try {
        // The table case is tried first, then the plain test, and otherwise the entry is run as a
        // bench.
        if (entry.table != nullptr) {
            entry.table->run(entry.case_index);
        } else if (entry.test != nullptr) {
            entry.test();
        } else {
            harness::Bencher bencher;
            // The bencher only gets the state when the plan measures; the figures are read from it
            // at the end.
            bencher.state_ = plan.measure ? &bench_state : nullptr;
            entry.bench(bencher);
        }
    } catch (const TestFailure&) {
        // Recorded and reported by the check.
    } catch (const std::exception& error) {
        report_failure(context, {entry.file.data(), entry.line, 1}, Ending::exception,
                       std::string("uncaught exception: ") + error.what());
    } catch (...) {
        report_failure(context, {entry.file.data(), entry.line, 1}, Ending::exception,
                       "uncaught exception of unknown type");
    }
    // The elapsed time also covers the catch handling, since the clock is read after it.
    Verdict verdict = judge(plan, entry, context, monotonic_ns() - start);
    // A sanitizer's report fails the test that made it, should-panic or not: the runtime carried
    // on, but what it found is a fault of the code under test. A test that failed already keeps
    // its first failure; both reports are in its output.
    if (auto report = sanitizer_report_since(sanitizer_mark);
        report && verdict.outcome != Outcome::failed) {
        verdict = {Outcome::failed, Ending::sanitizer, std::move(*report), {}};
    }
    // Only an ok verdict becomes measured; a failed bench keeps its failure and gets no figures.
    if (plan.measure && verdict.outcome == Outcome::ok) {
        verdict.outcome = Outcome::measured;
        verdict.bench = bench_state.figures();
    }
    return verdict;
}
