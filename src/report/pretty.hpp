#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/destination.hpp"
#include "model/tally.hpp"
#include "report/report_writer.hpp"

enum class ColourFlag { off, on };

// "0.00s": seconds with exactly two decimals, rounded from the exact value of the double
// (ties to even).
[[nodiscard]] auto finished_in_text(const Elapsed& elapsed) -> std::string;

// The opening line and the summary of a run, which the pretty and terse reports write alike.
// Every piece is written whole and flushed at once, so it reaches standard output the moment
// it is produced. Only the status word is ever coloured.
class RunSummary {
public:
    RunSummary(std::unique_ptr<Destination> destination, ColourFlag colour)
        : destination_(std::move(destination)), colour_(colour) {}

    [[nodiscard]] auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError>;
    [[nodiscard]] auto end_run(const RunTally& tally) -> std::expected<bool, IoError>;

private:
    [[nodiscard]] auto status_word(std::string_view word, unsigned colour)
        -> std::expected<void, IoError>;

    std::unique_ptr<Destination> destination_;
    ColourFlag colour_;
};

// The `pretty` run report: one line per test and the summary.
class PrettyWriter final : public ReportWriter {
public:
    PrettyWriter(std::unique_ptr<Destination> destination, ColourFlag colour)
        : summary_(std::move(destination), colour) {}

    auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> override {
        return summary_.begin_run(test_count, seed);
    }
    auto end_run(const RunTally& tally) -> std::expected<bool, IoError> override {
        return summary_.end_run(tally);
    }

private:
    RunSummary summary_;
};

// The `terse` run report: one character per test and the same summary as `pretty`.
class TerseWriter final : public ReportWriter {
public:
    TerseWriter(std::unique_ptr<Destination> destination, ColourFlag colour)
        : summary_(std::move(destination), colour) {}

    auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> override {
        return summary_.begin_run(test_count, seed);
    }
    auto end_run(const RunTally& tally) -> std::expected<bool, IoError> override {
        return summary_.end_run(tally);
    }

private:
    RunSummary summary_;
};

// The `pretty` listing, which `junit` shares: the entry lines, then the counts line. Never
// coloured.
class PrettyListingWriter final : public ListingWriter {
public:
    explicit PrettyListingWriter(std::unique_ptr<Destination> destination)
        : destination_(std::move(destination)) {}

    auto begin_listing() -> std::expected<void, IoError> override { return {}; }
    auto end_listing(const ListingTally& tally) -> std::expected<void, IoError> override;

private:
    std::unique_ptr<Destination> destination_;
};

// The `terse` listing: the entry lines alone, with no counts line, so an empty listing
// writes nothing at all.
class TerseListingWriter final : public ListingWriter {
public:
    auto begin_listing() -> std::expected<void, IoError> override { return {}; }
    auto end_listing(const ListingTally&) -> std::expected<void, IoError> override { return {}; }
};
