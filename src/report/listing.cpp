#include "report/listing.hpp"

#include <memory>
#include <optional>

#include "app/selection.hpp"
#include "base/log_file.hpp"
#include "base/output.hpp"
#include "report/json.hpp"
#include "report/pretty.hpp"
#include "report/select.hpp"

namespace {

// A listing never colours, whatever `--color` says; `junit` lists like `pretty`.
auto listing_writer(ReportFormat format, std::unique_ptr<Destination> destination)
    -> std::unique_ptr<ReportWriter> {
    switch (format) {
        case ReportFormat::pretty:
        case ReportFormat::junit:
            return std::make_unique<PrettyWriter>(std::move(destination), ColourFlag::off, 0, false,
                                                  std::nullopt);
        case ReportFormat::terse:
            return std::make_unique<TerseWriter>(std::move(destination), ColourFlag::off, 0, false);
        case ReportFormat::json: return std::make_unique<JsonWriter>(std::move(destination));
    }
    return nullptr;
}

}  // namespace

auto list_tests(const RunSettings& settings, std::span<const TestEntry> tests)
    -> std::expected<void, IoError> {
    std::unique_ptr<Destination> destination = open_destination();
    // Written plainly, the listing keeps standard output to itself from start to end.
    std::optional<StdoutLock> hold;
    if (!destination->is_terminal()) hold.emplace();
    std::unique_ptr<ReportWriter> writer = listing_writer(settings.report_format, std::move(destination));

    ListingTally tally;
    if (settings.log_file) {
        auto log = open_log_file(*settings.log_file);
        if (!log) return std::unexpected(log.error());
        tally.log_file = std::move(*log);
    }
    if (auto begun = writer->begin_listing(); !begun) return begun;
    for (const TestEntry& entry : admit_entries(settings, tests)) {
        // Entry lines need a registry with tests; this build has none to print.
        if (entry.kind == EntryKind::benchmark) {
            ++tally.benchmarks;
        } else {
            ++tally.tests;
        }
        if (entry.ignored) ++tally.ignored;
    }
    return writer->end_listing(tally);
}
