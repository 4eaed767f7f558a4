/*
 * Writes the json run report and listing by filling fixed templates: begin_run writes the
 * suite-started line at once, the per-test calls only append lines to pending_, flush_events hands
 * them on in one write, and end_run flushes before writing the suite-ended line. The listing
 * writer buffers entry lines the same way but hands them on whenever the buffer reaches
 * kListingChunk, and end_listing writes what is left before the completed line. Numbers go through
 * decimal and strings through json_string.
 */
#include "report/json.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/fill.hpp"
#include "base/number_text.hpp"
#include "report/escape.hpp"

namespace {

// Each {} is a hole for fill; here the second takes the optional seed member or nothing, and the
// third the line end.
constexpr std::string_view kSuiteStarted =
    "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": {}{} }{}";
constexpr std::string_view kSeedMember = ", \"shuffle_seed\": {}";
constexpr std::string_view kSuiteEnded =
    "{ \"type\": \"suite\", \"event\": \"{}\", \"passed\": {}, \"failed\": {}, \"ignored\": {}, "
    "\"measured\": {}, \"filtered_out\": {}{} }{}";
constexpr std::string_view kExecTimeMember = ", \"exec_time\": {}";
constexpr std::string_view kTestStarted =
    "{ \"type\": \"test\", \"event\": \"started\", \"name\": {} }\n";
constexpr std::string_view kTestTimeout =
    "{ \"type\": \"test\", \"event\": \"timeout\", \"name\": {} }\n";
// The event hole sits inside quotes, and the last hole takes the optional members, each carrying
// its own leading comma.
constexpr std::string_view kTestEnded =
    "{ \"type\": \"test\", \"name\": {}, \"event\": \"{}\"{} }\n";
constexpr std::string_view kBenchEnded =
    "{ \"type\": \"bench\", \"name\": {}, \"median\": {}, \"deviation\": {} }\n";
constexpr std::string_view kDiscovered =
    "{ \"type\": \"{}\", \"event\": \"discovered\", \"name\": {}, \"ignore\": {}, "
    "\"ignore_message\": {}, \"source_path\": {}, \"start_line\": {} }\n";
// Entry lines are handed on once the buffer reaches 32 KiB, keeping writes few for a long listing.
constexpr std::size_t kListingChunk = 32 * 1024;
constexpr std::string_view kDiscovery = "{ \"type\": \"suite\", \"event\": \"discovery\" }\n";
constexpr std::string_view kCompleted =
    "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": {}, \"benchmarks\": {}, "
    "\"total\": {}, \"ignored\": {} }{}";

}  // namespace

namespace {

// Writes d.ddd...e±X (from printf's %e) in positional notation, without trailing zeros.
auto positional(const char* scientific) -> std::string {
    // Keeps the digits without the point: "1.25e-03" gives digits 125 and exponent -3, hence "0."
    // then two zeros then 125, that is 0.00125.
    std::string digits;
    const char* p = scientific;
    for (; *p != 'e'; ++p) {
        if (*p != '.') digits.push_back(*p);
    }
    const int exponent = std::atoi(p + 1);
    std::string out;
    if (exponent < 0) {
        out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    } else {
        // With a non-negative exponent the first exponent+1 digits form the whole part, padded
        // with zeros: "1e+02" gives 100, and "1.5e+01" gives 15 with no point.
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() < whole) digits.append(whole - digits.size(), '0');
        out.append(digits, 0, whole);
        if (digits.size() > whole) out.append(".").append(digits, whole);
    }
    // Zeros are trimmed only when there is a point, so the whole value 100 keeps its zeros.
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') out.pop_back();
        if (out.back() == '.') out.pop_back();
    }
    return out;
}

}  // namespace

auto exec_time_text(const Elapsed& elapsed) -> std::string {
    const double seconds = elapsed.as_seconds();
    if (seconds == 0) return "0";
    // The fewest significant digits that read back as the same double. printf rounds
    // correctly, so the first precision that round-trips gives the shortest digits (the
    // precision form of std::to_chars would cost some 100 KiB of tables).
    char scientific[40];
    // Precision 16 means 17 significant digits, enough for any double to read back, so the loop
    // always leaves a round-tripping text; 0.1 already matches at precision 0 as "1e-01".
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(scientific, sizeof scientific, "%.*e", precision, seconds);
        if (std::strtod(scientific, nullptr) == seconds) break;
    }
    return positional(scientific);
}

auto JsonWriter::begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
    -> std::expected<void, IoError> {
    // The seed member is empty when no seed was given, so the started line then holds only the
    // count.
    const std::string seed_member = seed ? fill(kSeedMember, {decimal(*seed)}) : std::string();
    return destination_->write_all(fill(kSuiteStarted, {decimal(test_count), seed_member, "\n"}));
}

auto JsonWriter::test_started(const TestEntry& entry) -> std::expected<void, IoError> {
    // Per-test lines are only buffered; nothing reaches the destination until flush_events or
    // end_run.
    pending_.append(fill(kTestStarted, {json_string(entry.name)}));
    return {};
}

auto JsonWriter::test_warned(const TestEntry& entry) -> std::expected<void, IoError> {
    pending_.append(fill(kTestTimeout, {json_string(entry.name)}));
    return {};
}

auto JsonWriter::test_finished(const TestEntry& entry, const TestResult& result)
    -> std::expected<void, IoError> {
    const std::string name = json_string(entry.name);
    // A measured benchmark gets its own bench line with median and deviation in nanoseconds, and
    // none of the test members.
    if (result.outcome == Outcome::measured) {
        pending_.append(fill(
            kBenchEnded, {name, decimal(result.bench.median_ns), decimal(result.bench.spread_ns)}));
        return {};
    }
    std::string_view event = "ok";
    std::string members;
    switch (result.outcome) {
        case Outcome::ok:
        case Outcome::measured:
            break;
        case Outcome::failed:
            event = "failed";
            break;
        case Outcome::ignored:
            event = "ignored";
            break;
        case Outcome::not_run:
            event = "not_run";
            break;
    }
    if (result.ran) {
        // Splits the nanoseconds for exec_time_text: 1,500,000,000 gives 1 s and 500,000,000 ns,
        // written as 1.5.
        const Elapsed took{result.nanoseconds / 1'000'000'000,
                           static_cast<std::uint32_t>(result.nanoseconds % 1'000'000'000)};
        members.append(", \"exec_time\": ").append(exec_time_text(took));
    }
    // Each optional member appears only when it holds something, so a passing test's line has just
    // name and event, plus exec_time if it ran.
    if (!result.output.empty()) members.append(", \"stdout\": ").append(json_string(result.output));
    if (result.dropped != 0)
        members.append(", \"stdout_dropped\": ").append(decimal(result.dropped));
    if (!result.message.empty())
        members.append(", \"message\": ").append(json_string(result.message));
    pending_.append(fill(kTestEnded, {name, event, members}));
    return {};
}

auto JsonWriter::flush_events() -> std::expected<void, IoError> {
    if (pending_.empty()) return {};
    auto done = destination_->write_all(pending_);
    // The buffer is cleared even when the write fails, so those lines are not written again by a
    // later flush.
    pending_.clear();
    return done;
}

auto JsonWriter::end_run(const RunTally& tally) -> std::expected<bool, IoError> {
    // Flushing first puts the suite-ended line after every per-test line.
    if (auto done = flush_events(); !done) return std::unexpected(done.error());
    // A run stopped from outside fails, even when no test was running as it stopped.
    const bool success = tally.failed == 0 && tally.stop_reason.empty();
    const std::string line = fill(
        kSuiteEnded, {success ? "ok" : "failed", decimal(tally.passed), decimal(tally.failed),
                      decimal(tally.ignored), decimal(tally.measured), decimal(tally.filtered_out),
                      fill(kExecTimeMember, {exec_time_text(tally.elapsed)}), "\n"});
    if (auto done = destination_->write_all(line); !done) return std::unexpected(done.error());
    return success;
}

auto JsonListingWriter::begin_listing() -> std::expected<void, IoError> {
    return destination_->write_all(kDiscovery);
}

auto JsonListingWriter::entry(const TestEntry& entry) -> std::expected<void, IoError> {
    pending_.append(fill(kDiscovered, {entry.kind == EntryKind::benchmark ? "bench" : "test",
                                       json_string(entry.name), entry.ignored ? "true" : "false",
                                       json_string(entry.ignore_reason), json_string(entry.file),
                                       decimal(entry.line)}));
    if (pending_.size() < kListingChunk) return {};
    auto done = destination_->write_all(pending_);
    pending_.clear();
    return done;
}

auto JsonListingWriter::end_listing(const ListingTally& tally) -> std::expected<void, IoError> {
    if (!pending_.empty()) {
        if (auto done = destination_->write_all(pending_); !done) return done;
        pending_.clear();
    }
    // The total is the tests and benchmarks added together.
    return destination_->write_all(
        fill(kCompleted, {decimal(tally.tests), decimal(tally.benchmarks),
                          decimal(tally.tests + tally.benchmarks), decimal(tally.ignored), "\n"}));
}
