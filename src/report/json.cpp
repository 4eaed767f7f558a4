#include "report/json.hpp"

#include <charconv>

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

auto exec_time_text(const Elapsed& elapsed) -> std::string {
    // Without a precision, fixed notation gives the shortest digits that round-trip.
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, elapsed.as_seconds(), std::chars_format::fixed);
    return std::string(buffer, result.ptr);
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

auto JsonWriter::begin_listing() -> std::expected<void, IoError> {
    return destination_->write_all(kDiscovery);
}

auto JsonWriter::end_listing(const ListingTally& tally) -> std::expected<void, IoError> {
    return destination_->write_all(
        fill(kCompleted, {decimal(tally.tests), decimal(tally.benchmarks),
                          decimal(tally.tests + tally.benchmarks), decimal(tally.ignored), "\n"}));
}
