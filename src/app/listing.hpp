#pragma once

#include <expected>
#include <span>

#include "app/platform.hpp"
#include "base/io_error.hpp"
#include "model/registry.hpp"
#include "model/run_settings.hpp"

// Lists the admitted registry entries in the chosen format (`--list`).
[[nodiscard]] auto list_tests(const RunSettings& settings, std::span<const TestEntry> tests,
                              const Platform& platform) -> std::expected<void, IoError>;
