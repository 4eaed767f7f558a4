#pragma once

#include <cstdint>

#include "base/unique_fd.hpp"

// What a run and a listing count, shared by the drivers that fill it and the writers that
// report it, so that counting a result needs nothing of the writers.

// A duration as whole seconds and nanoseconds.
struct Elapsed {
    std::uint64_t seconds = 0;
    std::uint32_t nanos = 0;
    [[nodiscard]] auto as_seconds() const -> double {
        return static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9;
    }
};

// What a run counts and reports. The log file, when there is one, lives exactly as long as
// the tally.
struct RunTally {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
    std::uint64_t ignored = 0;
    std::uint64_t measured = 0;
    std::uint64_t filtered_out = 0;
    Elapsed elapsed;
    bool show_output = false;
    UniqueFd log_file;
};

// What a listing counts. The log file lives exactly as long as the tally.
struct ListingTally {
    std::uint64_t tests = 0;
    std::uint64_t benchmarks = 0;
    std::uint64_t ignored = 0;
    UniqueFd log_file;
};
