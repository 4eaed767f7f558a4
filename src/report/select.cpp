#include "report/select.hpp"

#include <unistd.h>

#include "report/json.hpp"
#include "report/junit.hpp"
#include "term/terminal_writer.hpp"

auto colour_flag(const RunSettings& settings) -> ColourFlag {
    switch (settings.color_choice) {
        case ColorChoice::always: return ColourFlag::on;
        case ColorChoice::never: return ColourFlag::off;
        case ColorChoice::auto_: break;
    }
    if (settings.capture_off) return ColourFlag::off;
    return ::isatty(STDOUT_FILENO) ? ColourFlag::on : ColourFlag::off;
}

auto select_report_writer(const RunSettings& settings, std::unique_ptr<Destination> destination,
                          std::size_t name_width, bool multithreaded)
    -> std::unique_ptr<ReportWriter> {
    switch (settings.report_format) {
        case ReportFormat::pretty:
            return std::make_unique<PrettyWriter>(std::move(destination), colour_flag(settings),
                                                  name_width, multithreaded, settings.time_limits);
        case ReportFormat::terse:
            return std::make_unique<TerseWriter>(std::move(destination), colour_flag(settings),
                                                 name_width, multithreaded);
        case ReportFormat::json: return std::make_unique<JsonWriter>(std::move(destination));
        case ReportFormat::junit: return std::make_unique<JunitWriter>(std::move(destination));
    }
    return nullptr;
}

auto open_destination() -> std::unique_ptr<Destination> {
    if (auto terminal = open_terminal_writer(process_environment())) return terminal;
    return std::make_unique<PlainDestination>();
}
