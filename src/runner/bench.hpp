#pragma once

#include <cstdint>
#include <vector>

#include "model/test_result.hpp"

// What a benchmark's Bencher records while it is measured: first a batch size whose run
// takes at least kMinimumBatchNs, then kSamples batches of that size.
struct BenchState {
    static constexpr std::uint64_t kMinimumBatchNs = 1'000'000;
    static constexpr std::size_t kSamples = 50;

    bool calibrated = false;
    std::uint64_t batch = 1;
    std::vector<double> per_iteration_ns;

    // The median time per iteration and the spread between the quartiles, once sampled.
    [[nodiscard]] auto figures() const -> BenchFigures;
};
