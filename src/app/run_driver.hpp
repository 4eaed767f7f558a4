#pragma once

#include <expected>
#include <span>

#include "app/registry.hpp"
#include "base/io_error.hpp"
#include "cli/run_settings.hpp"

// One run of the registry, reported in the chosen format. Gives the success flag, or the
// I/O error that stopped the report.
[[nodiscard]] auto run_and_report(const RunSettings& settings, std::span<const TestEntry> tests)
    -> std::expected<bool, IoError>;
