#include "report/pretty.hpp"

#include <cstdio>

#include "base/number_text.hpp"
#include "report/fill.hpp"

namespace {

constexpr std::string_view kRunning = "\nrunning {} {}{}\n";
constexpr std::string_view kSeedNote = " (shuffle seed: {})";
constexpr std::string_view kSuccesses = "\nsuccesses:\n";
constexpr std::string_view kResult = "\ntest result: ";
constexpr std::string_view kCounts =
    ". {} passed; {} failed; {} ignored; {} measured; {} filtered out";
constexpr std::string_view kFinished = "; finished in {}";
constexpr std::string_view kListingCounts = "{}, {}\n";

constexpr unsigned kGreen = 2;
constexpr unsigned kRed = 1;

// One piece of a human-readable report: written whole, then flushed, so that it reaches
// standard output the moment it is produced.
auto piece(Destination& destination, std::string_view text) -> std::expected<void, IoError> {
    if (auto done = destination.write_all(text); !done) return done;
    return destination.flush();
}

auto count_phrase(std::uint64_t count, std::string_view noun) -> std::string {
    if (count == 1) return fill("1 {}", {noun});
    return fill("{} {}s", {decimal(count), noun});
}

}  // namespace

auto finished_in_text(const Elapsed& elapsed) -> std::string {
    // The C library rounds from the exact binary value, ties to even, as required; the
    // precision form of std::to_chars would drag some 100 KiB of tables into the executable.
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.2fs", elapsed.as_seconds());
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Colour goes only around the word, and only on a destination with colours and the flag on; the
// reset is written even when the terminal could not show the colour.
auto RunSummary::status_word(std::string_view word, unsigned colour)
    -> std::expected<void, IoError> {
    const bool coloured = colour_ == ColourFlag::on && destination_->has_colours();
    if (coloured) {
        if (auto set = destination_->set_foreground(colour); !set)
            return std::unexpected(set.error());
    }
    if (auto done = destination_->write_all(word); !done) return done;
    if (coloured) {
        if (auto reset = destination_->reset_attributes(); !reset) {
            return std::unexpected(reset.error());
        }
    }
    return destination_->flush();
}

auto RunSummary::begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
    -> std::expected<void, IoError> {
    const std::string_view noun = test_count == 1 ? "test" : "tests";
    const std::string note = seed ? fill(kSeedNote, {decimal(*seed)}) : std::string();
    return piece(*destination_, fill(kRunning, {decimal(test_count), noun, note}));
}

auto RunSummary::end_run(const RunTally& tally) -> std::expected<bool, IoError> {
    Destination& out = *destination_;
    if (tally.show_output) {
        // No test ran, so no output was captured: the section is its two headings.
        if (auto done = piece(out, kSuccesses); !done) return std::unexpected(done.error());
        if (auto done = piece(out, kSuccesses); !done) return std::unexpected(done.error());
    }
    const bool success = tally.failed == 0;
    if (auto done = piece(out, kResult); !done) return std::unexpected(done.error());
    auto word = success ? status_word("ok", kGreen) : status_word("FAILED", kRed);
    if (!word) return std::unexpected(word.error());
    const std::string counts =
        fill(kCounts, {decimal(tally.passed), decimal(tally.failed), decimal(tally.ignored),
                       decimal(tally.measured), decimal(tally.filtered_out)});
    if (auto done = piece(out, counts); !done) return std::unexpected(done.error());
    if (auto done = piece(out, fill(kFinished, {finished_in_text(tally.elapsed)})); !done) {
        return std::unexpected(done.error());
    }
    if (auto done = piece(out, "\n\n"); !done) return std::unexpected(done.error());
    return success;
}

auto PrettyListingWriter::end_listing(const ListingTally& tally) -> std::expected<void, IoError> {
    if (tally.tests != 0 || tally.benchmarks != 0) {
        if (auto done = piece(*destination_, "\n"); !done) return done;
    }
    return piece(*destination_,
                 fill(kListingCounts, {count_phrase(tally.tests, "test"),
                                       count_phrase(tally.benchmarks, "benchmark")}));
}
