#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/destination.hpp"
#include "model/run_settings.hpp"
#include "model/tally.hpp"
#include "report/report_writer.hpp"

enum class ColourFlag { off, on };

// "0.00s": seconds with exactly two decimals, rounded from the exact value of the double
// (ties to even).
[[nodiscard]] auto finished_in_text(const Elapsed& elapsed) -> std::string;

// What the pretty and terse reports write alike: the opening line, the sections after the
// last test and the summary, each piece written whole and flushed at once; and the per-test
// text, gathered until the run flushes its events.
class HumanReport {
public:
    HumanReport(std::unique_ptr<Destination> destination, ColourFlag colour)
        : destination_(std::move(destination)), colour_(colour) {}

    [[nodiscard]] auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError>;
    [[nodiscard]] auto end_run(const RunTally& tally) -> std::expected<bool, IoError>;

    // Per-test text, and a word in a colour when colours are on.
    void text(std::string_view bytes) { pending_.append(bytes); }
    [[nodiscard]] auto coloured(std::string_view word, unsigned colour)
        -> std::expected<void, IoError>;
    [[nodiscard]] auto flush_events() -> std::expected<void, IoError>;

private:
    [[nodiscard]] auto status_word(std::string_view word, unsigned colour)
        -> std::expected<void, IoError>;
    [[nodiscard]] auto section(std::string_view heading, const std::vector<ShownTest>& tests,
                               bool names_only_with_output) -> std::expected<void, IoError>;
    [[nodiscard]] auto colours_on() const -> bool {
        return colour_ == ColourFlag::on && destination_->has_colours();
    }

    std::unique_ptr<Destination> destination_;
    ColourFlag colour_;
    std::string pending_;
};

// The `pretty` run report: one line per test and the summary.
class PrettyWriter final : public ReportWriter {
public:
    PrettyWriter(std::unique_ptr<Destination> destination, ColourFlag colour,
                 std::optional<TimeLimits> time_limits = std::nullopt)
        : report_(std::move(destination), colour), time_limits_(time_limits) {}

    auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> override {
        return report_.begin_run(test_count, seed);
    }
    auto test_started(const TestEntry&) -> std::expected<void, IoError> override { return {}; }
    auto test_warned(const TestEntry& entry) -> std::expected<void, IoError> override;
    auto test_finished(const TestEntry& entry, const TestResult& result)
        -> std::expected<void, IoError> override;
    auto flush_events() -> std::expected<void, IoError> override { return report_.flush_events(); }
    auto end_run(const RunTally& tally) -> std::expected<bool, IoError> override {
        return report_.end_run(tally);
    }

private:
    HumanReport report_;
    // Present under --report-time and --ensure-time: each line shows the test's time.
    std::optional<TimeLimits> time_limits_;
};

// The `terse` run report: one character per test and the same summary as `pretty`.
class TerseWriter final : public ReportWriter {
public:
    TerseWriter(std::unique_ptr<Destination> destination, ColourFlag colour)
        : report_(std::move(destination), colour) {}

    auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> override {
        test_count_ = test_count;
        return report_.begin_run(test_count, seed);
    }
    auto test_started(const TestEntry&) -> std::expected<void, IoError> override { return {}; }
    auto test_warned(const TestEntry&) -> std::expected<void, IoError> override { return {}; }
    auto test_finished(const TestEntry& entry, const TestResult& result)
        -> std::expected<void, IoError> override;
    auto flush_events() -> std::expected<void, IoError> override { return report_.flush_events(); }
    auto end_run(const RunTally& tally) -> std::expected<bool, IoError> override;

private:
    HumanReport report_;
    std::uint64_t test_count_ = 0;
    std::uint64_t written_ = 0;
    std::uint64_t column_ = 0;
};

// A listing's entry lines, handed to the destination in large pieces: a listing of many
// entries costs a few writes, not one per entry.
class ListingLines {
public:
    static constexpr std::size_t kListingChunk = 32 * 1024;
    explicit ListingLines(std::unique_ptr<Destination> destination)
        : destination_(std::move(destination)) {}
    [[nodiscard]] auto add(const TestEntry& entry) -> std::expected<void, IoError>;
    [[nodiscard]] auto flush() -> std::expected<void, IoError>;
    [[nodiscard]] auto destination() -> Destination& { return *destination_; }

private:
    std::unique_ptr<Destination> destination_;
    std::string pending_;
};

// The `pretty` listing, which `junit` shares: the entry lines, then the counts line. Never
// coloured.
class PrettyListingWriter final : public ListingWriter {
public:
    explicit PrettyListingWriter(std::unique_ptr<Destination> destination)
        : lines_(std::move(destination)) {}

    auto begin_listing() -> std::expected<void, IoError> override { return {}; }
    auto entry(const TestEntry& entry) -> std::expected<void, IoError> override;
    auto end_listing(const ListingTally& tally) -> std::expected<void, IoError> override;

private:
    ListingLines lines_;
};

// The `terse` listing: the entry lines alone, with no counts line, so an empty listing
// writes nothing at all.
class TerseListingWriter final : public ListingWriter {
public:
    explicit TerseListingWriter(std::unique_ptr<Destination> destination)
        : lines_(std::move(destination)) {}

    auto begin_listing() -> std::expected<void, IoError> override { return {}; }
    auto entry(const TestEntry& entry) -> std::expected<void, IoError> override;
    auto end_listing(const ListingTally&) -> std::expected<void, IoError> override {
        return lines_.flush();
    }

private:
    ListingLines lines_;
};

// "{name}: test\n" or "{name}: benchmark\n", the line a listing writes per entry.
[[nodiscard]] auto listing_line(const TestEntry& entry) -> std::string;
void append_listing_line(std::string& out, const TestEntry& entry);
