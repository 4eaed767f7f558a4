/*
 * Lists the registry entries that the settings admit, writing each through a writer chosen by
 * report format and, when a log file is open, one line per entry to that file too. The entries are
 * counted into a tally of tests, benchmarks and ignored ones, which the writer's end of listing
 * receives.
 */
#include "app/listing.hpp"

#include <memory>
#include <optional>

#include "app/report_output.hpp"
#include "base/output.hpp"
#include "model/selection.hpp"
#include "model/tally.hpp"
#include "report/pretty.hpp"
#include "report/select.hpp"

auto list_tests(const RunSettings& settings, std::span<const TestEntry> tests,
                const Platform& platform) -> std::expected<void, IoError> {
    ChosenDestination chosen = choose_destination(platform);
    // Written plainly, the listing keeps standard output to itself from start to end.
    std::optional<StdoutLock> hold;
    if (chosen.kind == DestinationKind::plain) hold.emplace();
    std::unique_ptr<ListingWriter> writer =
        select_listing_writer(settings.report_format, std::move(chosen.destination));

    ListingTally tally;
    // If the log file fails to open, the listing ends with that error before the writer has
    // written anything.
    auto log = open_settings_log_file(settings);
    if (!log) return std::unexpected(log.error());
    tally.log_file = std::move(*log);

    if (auto begun = writer->begin_listing(); !begun) return begun;
    for (const TestEntry& entry : tests) {
        if (!is_admitted(settings, entry)) continue;
        if (auto done = writer->entry(entry); !done) return done;
        // A negative descriptor means no log file is open, so only the writer sees the entry.
        if (tally.log_file.get() >= 0) {
            if (auto done = write_all_fd(tally.log_file.get(), listing_line(entry)); !done) {
                return done;
            }
        }
        if (entry.kind == EntryKind::benchmark) {
            ++tally.benchmarks;
        } else {
            ++tally.tests;
        }
        // An ignored entry is counted here and also in its test or benchmark count.
        if (entry.ignored) ++tally.ignored;
    }
    return writer->end_listing(tally);
}
