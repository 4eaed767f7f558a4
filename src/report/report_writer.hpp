#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"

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

// What a listing counts.
struct ListingTally {
    std::uint64_t tests = 0;
    std::uint64_t benchmarks = 0;
    std::uint64_t ignored = 0;
    UniqueFd log_file;
};

// One run's or one listing's report in one format. Each operation stops at the first
// failed write and hands the error back; what was written stays written.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    [[nodiscard]] virtual auto begin_run(std::uint64_t test_count,
                                         std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> = 0;
    // The success flag: true when no test failed.
    [[nodiscard]] virtual auto end_run(const RunTally& tally) -> std::expected<bool, IoError> = 0;
    [[nodiscard]] virtual auto begin_listing() -> std::expected<void, IoError> { return {}; }
    [[nodiscard]] virtual auto end_listing(const ListingTally&) -> std::expected<void, IoError> {
        return {};
    }
};
