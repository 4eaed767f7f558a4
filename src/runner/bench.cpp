/*
 * Turns a benchmark's timed batches into figures. Bencher::record is called after each batch with
 * its iteration count and time, and answers the next batch size, 0 meaning stop: it grows the
 * batch until one lasts the minimum, fixes that size, then gathers per-iteration times until
 * BenchState holds kSamples of them. figures sorts the samples and reads the median and the
 * interquartile spread from them.
 */
#include "runner/bench.hpp"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <harness/harness.hpp>

namespace {

auto quantile(const std::vector<double>& sorted, double q) -> double {
    // Linear interpolation between the two nearest ranks: with four samples and q of 0.25, at is
    // 0.75, giving a quarter of the first plus three quarters of the second. It needs a non-empty
    // vector, which figures ensures.
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const auto above = static_cast<std::size_t>(std::ceil(at));
    const double weight = at - static_cast<double>(below);
    return sorted[below] * (1 - weight) + sorted[above] * weight;
}

}  // namespace

auto BenchState::figures() const -> BenchFigures {
    if (per_iteration_ns.empty()) return {};
    std::vector<double> sorted = per_iteration_ns;
    std::sort(sorted.begin(), sorted.end());
    const double median = quantile(sorted, 0.5);
    const double spread = quantile(sorted, 0.75) - quantile(sorted, 0.25);
    return {static_cast<std::uint64_t>(std::llround(median)),
            static_cast<std::uint64_t>(std::llround(spread))};
}

namespace harness {

auto Bencher::record(std::uint64_t iterations, std::uint64_t nanoseconds) -> std::uint64_t {
    auto* state = static_cast<BenchState*>(state_);
    // Not measured: the body ran once, as a test.
    if (state == nullptr) return 0;
    if (!state->calibrated) {
        // A 200,000 ns batch asks 1,200,000 / 200,000 = 6 times as many iterations; a 50,000 ns
        // batch would ask 24 and is held to 10.
        if (nanoseconds < BenchState::kMinimumBatchNs && iterations < (std::uint64_t{1} << 40)) {
            // Aim past the minimum from what this batch took, growing at most tenfold.
            const std::uint64_t factor =
                nanoseconds == 0 ? 10
                                 : std::clamp<std::uint64_t>(
                                       BenchState::kMinimumBatchNs * 12 / 10 / nanoseconds, 2, 10);
            return iterations * factor;
        }
        state->calibrated = true;
        state->batch = iterations;
        return iterations;
    }
    state->per_iteration_ns.push_back(static_cast<double>(nanoseconds) /
                                      static_cast<double>(iterations));
    // Each later batch adds one sample, and the fiftieth answers 0, which ends the measurement.
    return state->per_iteration_ns.size() < BenchState::kSamples ? state->batch : 0;
}

namespace detail {

auto bench_clock() -> std::uint64_t {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U +
           static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace detail
}  // namespace harness
