#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/unique_fd.hpp"
#include "model/test_result.hpp"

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

// A test whose output the report shows after the last test: a failed one, or a passed one
// under --show-output.
struct ShownTest {
    std::string_view name;
    std::string output;
    std::uint64_t dropped = 0;
    Ending ending = Ending::none;
    std::string message;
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
    std::uint64_t not_run = 0;
    Elapsed elapsed;
    bool show_output = false;
    // Why the run stopped before its end, when a signal stopped it: "the run was stopped by
    // signal 15 (Terminated)"; empty otherwise.
    std::string stop_reason;
    // In the order the tests finished; the human reports show them in name order.
    std::vector<ShownTest> failures;
    std::vector<ShownTest> successes;
    UniqueFd log_file;
};

// What a listing counts. The log file lives exactly as long as the tally.
struct ListingTally {
    std::uint64_t tests = 0;
    std::uint64_t benchmarks = 0;
    std::uint64_t ignored = 0;
    UniqueFd log_file;
};
