#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "base/environment.hpp"
#include "model/run_settings.hpp"

class OptionMatches;

// Derives the settings from the option matches and the environment, in the documented
// order of checks: the first failing check decides and nothing after it runs. Returns the
// error message (no prefix, no line end) on failure; malformed stand-in variables stop the
// process with a fatal report instead. Writes the `--logfile` deprecation warning last.
[[nodiscard]] auto derive_run_settings(const OptionMatches& matches, const Environment& env)
    -> std::expected<RunSettings, std::string>;
