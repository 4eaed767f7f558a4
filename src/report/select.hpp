#pragma once

#include <functional>
#include <memory>

#include "base/destination.hpp"
#include "model/run_settings.hpp"
#include "report/pretty.hpp"
#include "report/report_writer.hpp"

// Answers whether standard output is a terminal. The process's answer belongs to the platform
// the drivers are given; the colour rule asks it only when it needs to.
using StdoutIsTerminal = std::function<bool()>;

// The colour rule of the human-readable writers: `always` on, `never` off, `auto` on only
// with capture on and standard output a terminal (asked only in that case).
[[nodiscard]] auto colour_flag(const RunSettings& settings,
                               const StdoutIsTerminal& stdout_is_terminal) -> ColourFlag;

// The run's writer for the settings' report format. Writes nothing. The pretty and terse
// writers take their colour flag now, so the terminal question, when the rule needs it, is
// asked here and only here.
[[nodiscard]] auto select_report_writer(const RunSettings& settings,
                                        std::unique_ptr<Destination> destination,
                                        const StdoutIsTerminal& stdout_is_terminal)
    -> std::unique_ptr<ReportWriter>;

// A listing's writer for the report format. A listing never colours, whatever `--color`
// says; `junit` lists like `pretty`.
[[nodiscard]] auto select_listing_writer(ReportFormat format,
                                         std::unique_ptr<Destination> destination)
    -> std::unique_ptr<ListingWriter>;
