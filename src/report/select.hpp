#pragma once

#include <memory>

#include "base/destination.hpp"
#include "model/run_settings.hpp"
#include "report/pretty.hpp"
#include "report/report_writer.hpp"

// The colour rule of the human-readable writers: `always` on, `never` off, `auto` on only
// with capture on and standard output a terminal (asked only in that case).
[[nodiscard]] auto colour_flag(const RunSettings& settings) -> ColourFlag;

// The run's writer for the settings' report format. Writes nothing.
[[nodiscard]] auto select_report_writer(const RunSettings& settings,
                                        std::unique_ptr<Destination> destination)
    -> std::unique_ptr<ReportWriter>;

// A listing's writer for the report format. A listing never colours, whatever `--color`
// says; `junit` lists like `pretty`.
[[nodiscard]] auto select_listing_writer(ReportFormat format,
                                         std::unique_ptr<Destination> destination)
    -> std::unique_ptr<ListingWriter>;
