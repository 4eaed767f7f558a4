#pragma once

#include <memory>
#include <string>

#include "base/destination.hpp"
#include "model/tally.hpp"
#include "report/report_writer.hpp"

// "exec_time": the shortest decimal that reads back as the same double, never with an
// exponent, with no fractional part for whole values.
[[nodiscard]] auto exec_time_text(const Elapsed& elapsed) -> std::string;

// The `json` run report: one object per line, each line handed to the destination in one
// write.
class JsonWriter final : public ReportWriter {
public:
    explicit JsonWriter(std::unique_ptr<Destination> destination)
        : destination_(std::move(destination)) {}

    auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> override;
    auto test_started(const TestEntry& entry) -> std::expected<void, IoError> override;
    auto test_warned(const TestEntry& entry) -> std::expected<void, IoError> override;
    auto test_finished(const TestEntry& entry, const TestResult& result)
        -> std::expected<void, IoError> override;
    auto flush_events() -> std::expected<void, IoError> override;
    auto end_run(const RunTally& tally) -> std::expected<bool, IoError> override;

private:
    std::unique_ptr<Destination> destination_;
    // Per-test lines not yet handed on; they go out together when the run flushes its events.
    std::string pending_;
};

// The `json` listing: a discovery object, one object per entry, and a completed object with
// the counts, each line in one write.
class JsonListingWriter final : public ListingWriter {
public:
    explicit JsonListingWriter(std::unique_ptr<Destination> destination)
        : destination_(std::move(destination)) {}

    auto begin_listing() -> std::expected<void, IoError> override;
    auto entry(const TestEntry& entry) -> std::expected<void, IoError> override;
    auto end_listing(const ListingTally& tally) -> std::expected<void, IoError> override;

private:
    std::unique_ptr<Destination> destination_;
    std::string pending_;
};
