#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/io_error.hpp"
#include "model/tally.hpp"

// A run's report in one format, built for one run: told when the run begins and handed the
// tally when it ends. Each operation stops at the first failed write and hands the error
// back; what was written stays written.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    [[nodiscard]] virtual auto begin_run(std::uint64_t test_count,
                                         std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> = 0;
    // The success flag: true when no test failed.
    [[nodiscard]] virtual auto end_run(const RunTally& tally) -> std::expected<bool, IoError> = 0;
};

// A listing's report in one format, built for one listing, with the same failure rule.
// Both operations are required: a format that shows nothing at one of them says so itself.
class ListingWriter {
public:
    virtual ~ListingWriter() = default;
    [[nodiscard]] virtual auto begin_listing() -> std::expected<void, IoError> = 0;
    [[nodiscard]] virtual auto end_listing(const ListingTally& tally)
        -> std::expected<void, IoError> = 0;
};
