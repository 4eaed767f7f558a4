#pragma once

#include <expected>
#include <span>

#include "app/registry.hpp"
#include "base/io_error.hpp"
#include "cli/run_settings.hpp"

// Lists the selected registry entries in the chosen format (`--list`).
[[nodiscard]] auto list_tests(const RunSettings& settings, std::span<const TestEntry> tests)
    -> std::expected<void, IoError>;
