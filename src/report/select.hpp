#pragma once

#include <cstddef>
#include <memory>

#include "base/output.hpp"
#include "cli/run_settings.hpp"
#include "report/pretty.hpp"
#include "report/report_writer.hpp"

// The colour rule of the human-readable writers: `always` on, `never` off, `auto` on only
// with capture on and standard output a terminal (asked only in that case).
[[nodiscard]] auto colour_flag(const RunSettings& settings) -> ColourFlag;

// The run's writer for the settings' report format. Writes nothing.
[[nodiscard]] auto select_report_writer(const RunSettings& settings,
                                        std::unique_ptr<Destination> destination,
                                        std::size_t name_width, bool multithreaded)
    -> std::unique_ptr<ReportWriter>;

// The terminal writer on standard output when the terminal has a usable description,
// else the plain destination.
[[nodiscard]] auto open_destination() -> std::unique_ptr<Destination>;
