#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "base/destination.hpp"
#include "model/run_settings.hpp"
#include "model/tally.hpp"
#include "report/report_writer.hpp"

enum class ColourFlag { off, on };

// "0.00s": seconds with exactly two decimals, rounded from the exact value of the double
// (ties to even).
[[nodiscard]] auto finished_in_text(const Elapsed& elapsed) -> std::string;

// The `pretty` report: one line per test and a summary. Every piece is written whole and
// flushed at once, so it reaches standard output the moment it is produced.
class PrettyWriter : public ReportWriter {
public:
    PrettyWriter(std::unique_ptr<Destination> destination, ColourFlag colour,
                 std::size_t name_width, bool multithreaded, std::optional<TimeLimits> time_limits)
        : destination_(std::move(destination)),
          colour_(colour),
          name_width_(name_width),
          multithreaded_(multithreaded),
          time_limits_(time_limits) {}

    auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> override;
    auto end_run(const RunTally& tally) -> std::expected<bool, IoError> override;
    auto end_listing(const ListingTally& tally) -> std::expected<void, IoError> override;

protected:
    [[nodiscard]] auto piece(std::string_view text) -> std::expected<void, IoError>;
    [[nodiscard]] auto status_word(std::string_view word, unsigned colour)
        -> std::expected<void, IoError>;

    std::unique_ptr<Destination> destination_;
    ColourFlag colour_;
    // Serve only the per-test lines, which an empty registry never produces.
    std::size_t name_width_;
    bool multithreaded_;
    std::optional<TimeLimits> time_limits_;
};

// The `terse` report: one character per test; its run summary is the pretty one and its
// listing shows no counts line.
class TerseWriter final : public PrettyWriter {
public:
    TerseWriter(std::unique_ptr<Destination> destination, ColourFlag colour, std::size_t name_width,
                bool multithreaded)
        : PrettyWriter(std::move(destination), colour, name_width, multithreaded, std::nullopt) {}

    auto end_listing(const ListingTally& tally) -> std::expected<void, IoError> override;
};
