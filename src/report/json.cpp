#include "report/json.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/number_text.hpp"
#include "report/fill.hpp"

namespace {

constexpr std::string_view kSuiteStarted =
    "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": {}{} }{}";
constexpr std::string_view kSeedMember = ", \"shuffle_seed\": {}";
constexpr std::string_view kSuiteEnded =
    "{ \"type\": \"suite\", \"event\": \"{}\", \"passed\": {}, \"failed\": {}, \"ignored\": {}, "
    "\"measured\": {}, \"filtered_out\": {}{} }{}";
constexpr std::string_view kExecTimeMember = ", \"exec_time\": {}";
constexpr std::string_view kDiscovery = "{ \"type\": \"suite\", \"event\": \"discovery\" }\n";
constexpr std::string_view kCompleted =
    "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": {}, \"benchmarks\": {}, "
    "\"total\": {}, \"ignored\": {} }{}";

}  // namespace

namespace {

// Writes d.ddd...e±X (from printf's %e) in positional notation, without trailing zeros.
auto positional(const char* scientific) -> std::string {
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
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() < whole) digits.append(whole - digits.size(), '0');
        out.append(digits, 0, whole);
        if (digits.size() > whole) out.append(".").append(digits, whole);
    }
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
    for (int precision = 0; precision < 17; ++precision) {
        std::snprintf(scientific, sizeof scientific, "%.*e", precision, seconds);
        if (std::strtod(scientific, nullptr) == seconds) break;
    }
    return positional(scientific);
}

auto JsonWriter::begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
    -> std::expected<void, IoError> {
    const std::string seed_member = seed ? fill(kSeedMember, {decimal(*seed)}) : std::string();
    return destination_->write_all(fill(kSuiteStarted, {decimal(test_count), seed_member, "\n"}));
}

auto JsonWriter::end_run(const RunTally& tally) -> std::expected<bool, IoError> {
    const bool success = tally.failed == 0;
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

auto JsonListingWriter::end_listing(const ListingTally& tally) -> std::expected<void, IoError> {
    return destination_->write_all(
        fill(kCompleted, {decimal(tally.tests), decimal(tally.benchmarks),
                          decimal(tally.tests + tally.benchmarks), decimal(tally.ignored), "\n"}));
}
