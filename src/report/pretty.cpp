/*
 * Writes the human-readable `pretty` and `terse` run reports and the entry listings. Per-test text
 * goes through HumanReport::text and coloured into pending_, and flush_events writes it as one
 * piece. The opening line, the output sections and the summary are written piece by piece, each
 * flushed at once. A coloured word is never held in pending_: coloured() flushes what is pending,
 * then writes the word directly, so bytes keep their order. Listing writers gather entry lines in
 * ListingLines and send them in chunks.
 */
#include "report/pretty.hpp"

#include <algorithm>
#include <cstdio>

#include "base/fill.hpp"
#include "base/number_text.hpp"

namespace {

// Filled with the count, the noun and the seed note: 3 tests with seed 42 give "\nrunning 3 tests
// (shuffle seed: 42)\n".
constexpr std::string_view kRunning = "\nrunning {} {}{}\n";
constexpr std::string_view kSeedNote = " (shuffle seed: {})";
constexpr std::string_view kSuccesses = "\nsuccesses:\n";
constexpr std::string_view kResult = "\ntest result: ";
constexpr std::string_view kCounts =
    ". {} passed; {} failed; {} ignored; {} measured; {} filtered out";
constexpr std::string_view kFinished = "; finished in {}";
constexpr std::string_view kListingCounts = "{}, {}\n";

constexpr std::string_view kFailures = "\nfailures:\n";
constexpr std::string_view kBlockHeading = "---- {} stdout ----\n";
constexpr std::string_view kDropped = "note: {} bytes of output dropped\n";
constexpr std::string_view kNote = "note: {}\n";
constexpr std::string_view kNameLine = "    {}\n";
constexpr std::string_view kNotRun = "\n{} not run after the first failure\n";
constexpr std::string_view kNotRunAfterStop = "\n{} not run: {}\n";
constexpr std::string_view kTestLine = "test {} ... ";
constexpr std::string_view kWarned = "test {} has been running for over {} ms\n";
constexpr std::string_view kBench = "bench: {} ns/iter (+/- {})\n";
// Characters per terse line before the progress counter ends it.
constexpr std::size_t kTerseWidth = 88;

// Foreground colour indices handed to Destination::set_foreground.
constexpr unsigned kGreen = 2;
constexpr unsigned kRed = 1;
constexpr unsigned kYellow = 3;

// One piece of a human-readable report: written whole, then flushed, so that it reaches
// standard output the moment it is produced.
auto piece(Destination& destination, std::string_view text) -> std::expected<void, IoError> {
    // A failed write skips the flush and returns the write's error.
    if (auto done = destination.write_all(text); !done) return done;
    return destination.flush();
}

// Only a count of 1 takes the singular: 1 gives "1 test", 0 gives "0 tests", 5 gives "5 tests".
auto count_phrase(std::uint64_t count, std::string_view noun) -> std::string {
    if (count == 1) return fill("1 {}", {noun});
    return fill("{} {}s", {decimal(count), noun});
}

}  // namespace

auto finished_in_text(const Elapsed& elapsed) -> std::string {
    // The C library rounds from the exact binary value, ties to even, as required; the
    // precision form of std::to_chars would drag some 100 KiB of tables into the executable.
    char buffer[64];
    // snprintf returns the length without the terminating NUL, which becomes the string's size.
    const int length = std::snprintf(buffer, sizeof buffer, "%.2fs", elapsed.as_seconds());
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Colour goes only around the word, and only on a destination with colours and the flag on; the
// reset is written even when the terminal could not show the colour.
auto HumanReport::status_word(std::string_view word, unsigned colour)
    -> std::expected<void, IoError> {
    // Decided once, so the reset is written exactly when the colour was set.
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
    // The word is flushed whether or not it was coloured.
    return destination_->flush();
}

auto HumanReport::begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
    -> std::expected<void, IoError> {
    const std::string_view noun = test_count == 1 ? "test" : "tests";
    const std::string note = seed ? fill(kSeedNote, {decimal(*seed)}) : std::string();
    return piece(*destination_, fill(kRunning, {decimal(test_count), noun, note}));
}

namespace {

// The endings whose report the test's output does not already hold.
auto ending_noted(Ending ending) -> bool {
    return ending != Ending::none && ending != Ending::check && ending != Ending::exception;
}

}  // namespace

// Sorts pointers by name, leaving the tally's vectors in their order. The heading is written
// twice: before the output blocks, and again before the list of names. With
// blocks_only_with_output, a test with no output and nothing dropped gets no block; with no blocks
// at all, the blank line and blocks are skipped.
auto HumanReport::section(std::string_view heading, const std::vector<ShownTest>& unsorted,
                          bool blocks_only_with_output) -> std::expected<void, IoError> {
    Destination& out = *destination_;
    std::vector<const ShownTest*> tests;
    for (const ShownTest& test : unsorted) tests.push_back(&test);
    std::sort(tests.begin(), tests.end(),
              [](const ShownTest* a, const ShownTest* b) { return a->name < b->name; });
    if (auto done = piece(out, heading); !done) return done;
    const auto has_block = [&](const ShownTest* test) {
        return !blocks_only_with_output || !test->output.empty() || test->dropped != 0;
    };
    if (std::any_of(tests.begin(), tests.end(), has_block)) {
        if (auto done = piece(out, "\n"); !done) return done;
        for (const ShownTest* test : tests) {
            if (!has_block(test)) continue;
            std::string block = fill(kBlockHeading, {test->name});
            block.append(test->output);
            // Output lacking a final newline gets one, so the dropped note or the next heading
            // starts on its own line.
            if (!test->output.empty() && test->output.back() != '\n') block.push_back('\n');
            if (test->dropped != 0) block.append(fill(kDropped, {decimal(test->dropped)}));
            // The message is added only for endings the test's output does not already report.
            if (ending_noted(test->ending)) block.append(fill(kNote, {test->message}));
            // A blank line separates each block from the next.
            block.push_back('\n');
            if (auto done = piece(out, block); !done) return done;
        }
    }
    if (auto done = piece(out, heading); !done) return done;
    std::string names;
    for (const ShownTest* test : tests) names.append(fill(kNameLine, {test->name}));
    // With no tests the second heading ends the section.
    if (names.empty()) return {};
    return piece(out, names);
}

auto HumanReport::end_run(const RunTally& tally) -> std::expected<bool, IoError> {
    Destination& out = *destination_;
    // Pending per-test lines go out first, so they precede every section.
    if (auto done = flush_events(); !done) return std::unexpected(done.error());
    if (tally.show_output) {
        if (auto done = section(kSuccesses, tally.successes, true); !done) {
            return std::unexpected(done.error());
        }
    }
    if (!tally.failures.empty()) {
        if (auto done = section(kFailures, tally.failures, false); !done) {
            return std::unexpected(done.error());
        }
    }
    // Without a stop reason the tests were skipped by --fail-fast; with one, the reason is shown:
    // "\n2 tests not run: {reason}\n".
    if (tally.not_run != 0) {
        const std::string count = count_phrase(tally.not_run, "test");
        const std::string line = tally.stop_reason.empty()
                                     ? fill(kNotRun, {count})
                                     : fill(kNotRunAfterStop, {count, tally.stop_reason});
        if (auto done = piece(out, line); !done) return std::unexpected(done.error());
    }
    // A run stopped from outside fails, even when no test was running as it stopped.
    const bool success = tally.failed == 0 && tally.stop_reason.empty();
    if (auto done = piece(out, kResult); !done) return std::unexpected(done.error());
    // Colour, when on, covers only the status word.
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

auto HumanReport::coloured(std::string_view word, unsigned colour) -> std::expected<void, IoError> {
    // With colours off the word is ordinary text and waits in pending_.
    if (!colours_on()) {
        pending_.append(word);
        return {};
    }
    // Pending text is written before the coloured word, which status_word then writes and flushes
    // itself.
    if (auto done = flush_events(); !done) return done;
    return status_word(word, colour);
}

auto HumanReport::flush_events() -> std::expected<void, IoError> {
    if (pending_.empty()) return {};
    // Moving out leaves pending_ valid but unspecified, so clear() makes it empty for later
    // appends.
    const std::string text = std::move(pending_);
    pending_.clear();
    return piece(*destination_, text);
}

namespace {

// Leading space and angle brackets included: 1'234'567'890 ns gives " <1.235s>".
auto seconds_with_three_decimals(std::uint64_t nanoseconds) -> std::string {
    char buffer[48];
    const int length =
        std::snprintf(buffer, sizeof buffer, " <%.3fs>", static_cast<double>(nanoseconds) / 1e9);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// TimeClass::unit, and any value the switch does not name, use unit_limits.
auto limits_of(const TimeLimits& limits, const TestEntry& entry) -> const LimitPair& {
    switch (entry.time_class) {
        case TimeClass::integration:
            return limits.integration_limits;
        case TimeClass::documentation:
            return limits.documentation_limits;
        case TimeClass::unit:
            break;
    }
    return limits.unit_limits;
}

}  // namespace

auto PrettyWriter::test_warned(const TestEntry& entry) -> std::expected<void, IoError> {
    // Without time limits no warning line is written.
    if (!time_limits_) return {};
    report_.text(fill(kWarned, {entry.name, decimal(limits_of(*time_limits_, entry).warn_ms)}));
    return {};
}

auto PrettyWriter::test_finished(const TestEntry& entry, const TestResult& result)
    -> std::expected<void, IoError> {
    // Tests that never ran get no line in the pretty report.
    if (result.outcome == Outcome::not_run) return {};
    report_.text(fill(kTestLine, {entry.name}));
    std::expected<void, IoError> done;
    switch (result.outcome) {
        case Outcome::ok:
            done = report_.coloured("ok", kGreen);
            break;
        case Outcome::failed:
            done = report_.coloured("FAILED", kRed);
            break;
        case Outcome::ignored:
            done = report_.coloured("ignored", kYellow);
            // The reason follows only when writing the word succeeded.
            if (done && !result.message.empty()) report_.text(", " + result.message);
            break;
        // A benchmark's line ends with kBench's own newline and carries no time suffix.
        case Outcome::measured:
            report_.text(
                fill(kBench, {decimal(result.bench.median_ns), decimal(result.bench.spread_ns)}));
            return {};
        case Outcome::not_run:
            return {};
    }
    if (!done) return done;
    // The suffix needs time limits and a test that ran; milliseconds are truncated, so
    // 2'500'000'000 ns is 2500 ms, red when critical_ms is 2000.
    if (time_limits_ && result.ran) {
        const LimitPair& limits = limits_of(*time_limits_, entry);
        const std::string time = seconds_with_three_decimals(result.nanoseconds);
        const std::uint64_t ms = result.nanoseconds / 1'000'000;
        // The critical limit is checked first, so a time over both limits is red.
        if (ms >= limits.critical_ms) {
            done = report_.coloured(time, kRed);
        } else if (ms >= limits.warn_ms) {
            done = report_.coloured(time, kYellow);
        } else {
            report_.text(time);
        }
        if (!done) return done;
    }
    report_.text("\n");
    return {};
}

// Tests that did not run get no character and are not counted in written_.
auto TerseWriter::test_finished(const TestEntry&, const TestResult& result)
    -> std::expected<void, IoError> {
    std::expected<void, IoError> done;
    switch (result.outcome) {
        case Outcome::ok:
            done = report_.coloured(".", kGreen);
            break;
        case Outcome::failed:
            done = report_.coloured("F", kRed);
            break;
        case Outcome::ignored:
            done = report_.coloured("i", kYellow);
            break;
        case Outcome::measured:
            report_.text("b");
            break;
        case Outcome::not_run:
            return {};
    }
    if (!done) return done;
    ++written_;
    // The line ends after kTerseWidth characters with a count against the total: the 88th of 200
    // writes " 88/200\n".
    if (++column_ == kTerseWidth) {
        report_.text(fill(" {}/{}\n", {decimal(written_), decimal(test_count_)}));
        column_ = 0;
    }
    return {};
}

auto TerseWriter::end_run(const RunTally& tally) -> std::expected<bool, IoError> {
    // A partly filled line is ended, so the summary starts on a fresh line.
    if (column_ != 0) {
        report_.text("\n");
        column_ = 0;
    }
    return report_.end_run(tally);
}

void append_listing_line(std::string& out, const TestEntry& entry) {
    out.append(entry.name)
        .append(entry.kind == EntryKind::benchmark ? ": benchmark\n" : ": test\n");
}

auto listing_line(const TestEntry& entry) -> std::string {
    std::string line;
    append_listing_line(line, entry);
    return line;
}

auto ListingLines::add(const TestEntry& entry) -> std::expected<void, IoError> {
    append_listing_line(pending_, entry);
    // Entries gather until pending_ reaches kListingChunk bytes, then go out in one write.
    if (pending_.size() < kListingChunk) return {};
    return flush();
}

auto ListingLines::flush() -> std::expected<void, IoError> {
    if (pending_.empty()) return {};
    auto done = destination_->write_all(pending_);
    // pending_ is emptied even when the write fails, so its lines are not sent again.
    pending_.clear();
    return done;
}

auto PrettyListingWriter::entry(const TestEntry& entry) -> std::expected<void, IoError> {
    return lines_.add(entry);
}

auto TerseListingWriter::entry(const TestEntry& entry) -> std::expected<void, IoError> {
    return lines_.add(entry);
}

auto PrettyListingWriter::end_listing(const ListingTally& tally) -> std::expected<void, IoError> {
    if (auto done = lines_.flush(); !done) return done;
    Destination& out = lines_.destination();
    // The blank line before the counts is written only when the tally counts an entry; an empty
    // listing writes just "0 tests, 0 benchmarks\n".
    if (tally.tests != 0 || tally.benchmarks != 0) {
        if (auto done = piece(out, "\n"); !done) return done;
    }
    return piece(out, fill(kListingCounts, {count_phrase(tally.tests, "test"),
                                            count_phrase(tally.benchmarks, "benchmark")}));
}
