/*
 * Picks the writer for a run or a listing from the settings' report format and, for the human run
 * reports, decides whether they colour. Only `pretty` and `terse` consult colour_flag; `json` and
 * `junit` take the destination alone. A `junit` listing is written by the `pretty` listing writer.
 */
#include "report/select.hpp"

#include <utility>

#include "report/json.hpp"
#include "report/junit.hpp"

// An explicit choice wins; under auto, colour is off when capture is off, and otherwise follows
// the terminal probe, which is called only in that case.
auto colour_flag(const RunSettings& settings, const StdoutIsTerminal& stdout_is_terminal)
    -> ColourFlag {
    switch (settings.color_choice) {
        case ColourChoice::always:
            return ColourFlag::on;
        case ColourChoice::never:
            return ColourFlag::off;
        case ColourChoice::auto_:
            break;
    }
    if (settings.capture_off) return ColourFlag::off;
    return stdout_is_terminal() ? ColourFlag::on : ColourFlag::off;
}

auto select_report_writer(const RunSettings& settings, std::unique_ptr<Destination> destination,
                          const StdoutIsTerminal& stdout_is_terminal)
    -> std::unique_ptr<ReportWriter> {
    switch (settings.report_format) {
        case ReportFormat::pretty:
            // Only `pretty` receives the time limits, so only it shows per-test times and
            // warnings.
            return std::make_unique<PrettyWriter>(std::move(destination),
                                                  colour_flag(settings, stdout_is_terminal),
                                                  settings.time_limits);
        case ReportFormat::terse:
            return std::make_unique<TerseWriter>(std::move(destination),
                                                 colour_flag(settings, stdout_is_terminal));
        case ReportFormat::json:
            return std::make_unique<JsonWriter>(std::move(destination));
        case ReportFormat::junit:
            return std::make_unique<JunitWriter>(std::move(destination));
    }
    // Reached only for a value outside the enumerators, where std::unreachable makes the behaviour
    // undefined.
    std::unreachable();
}

auto select_listing_writer(ReportFormat format, std::unique_ptr<Destination> destination)
    -> std::unique_ptr<ListingWriter> {
    switch (format) {
        case ReportFormat::pretty:
        case ReportFormat::junit:
            return std::make_unique<PrettyListingWriter>(std::move(destination));
        case ReportFormat::terse:
            return std::make_unique<TerseListingWriter>(std::move(destination));
        case ReportFormat::json:
            return std::make_unique<JsonListingWriter>(std::move(destination));
    }
    std::unreachable();
}
