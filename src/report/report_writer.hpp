#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "base/io_error.hpp"
#include "model/registry.hpp"
#include "model/tally.hpp"
#include "model/test_result.hpp"

// A run's report in one format, built for one run: told when the run begins and handed the
// tally when it ends. Each operation stops at the first failed write and hands the error
// back; what was written stays written.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    [[nodiscard]] virtual auto begin_run(std::uint64_t test_count,
                                         std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> = 0;
    // A test is about to run; it is still running at its warning limit; it finished (or, for a
    // run stopped by --fail-fast, never ran).
    [[nodiscard]] virtual auto test_started(const TestEntry& entry)
        -> std::expected<void, IoError> = 0;
    [[nodiscard]] virtual auto test_warned(const TestEntry& entry)
        -> std::expected<void, IoError> = 0;
    [[nodiscard]] virtual auto test_finished(const TestEntry& entry, const TestResult& result)
        -> std::expected<void, IoError> = 0;
    // The per-test text written since the last call goes out now: the run calls this when it
    // has handled the results at hand, so that tests finishing together cost one write.
    [[nodiscard]] virtual auto flush_events() -> std::expected<void, IoError> = 0;
    // The success flag: true when no test failed.
    [[nodiscard]] virtual auto end_run(const RunTally& tally) -> std::expected<bool, IoError> = 0;
};

// A listing's report in one format, built for one listing, with the same failure rule.
// Both operations are required: a format that shows nothing at one of them says so itself.
class ListingWriter {
public:
    virtual ~ListingWriter() = default;
    [[nodiscard]] virtual auto begin_listing() -> std::expected<void, IoError> = 0;
    [[nodiscard]] virtual auto entry(const TestEntry& entry) -> std::expected<void, IoError> = 0;
    [[nodiscard]] virtual auto end_listing(const ListingTally& tally)
        -> std::expected<void, IoError> = 0;
};
