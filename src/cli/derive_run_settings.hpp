#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/environment.hpp"
#include "model/run_settings.hpp"

class OptionMatches;

// Derives the settings from the option matches and the environment, in the documented
// order of checks: the first failing check decides and nothing after it runs. Returns the
// error message (no prefix, no line end) on failure; malformed stand-in variables stop the
// process with a fatal report instead. Writes the `--logfile` deprecation warning last.
[[nodiscard]] auto derive_run_settings(const OptionMatches& matches, const Environment& env)
    -> std::expected<RunSettings, std::string>;

// The readers of the variables that stand in for options.

// A switch variable is on when set to anything but exactly "0", the empty text included.
[[nodiscard]] auto switch_is_on(const Environment& env, std::string_view name) -> bool;

// The limit pair a time-limit variable gives ("WARN,CRITICAL" in milliseconds), or
// `fallback` when the variable is unset. A malformed value stops the process with a fatal
// report naming the variable.
[[nodiscard]] auto time_limit_from(const Environment& env, std::string_view name,
                                   LimitPair fallback) -> LimitPair;

// What a build system's test runner asks through its variables (the shards, the shard status
// file, the JUnit file, the filter, the premature-exit file). Asked only for a run of a
// registry that holds tests, after the command line was accepted. Returns the error message
// (no prefix, no line end) for shard variables that are not numbers, an index not below the
// total, or one of the two without the other.
[[nodiscard]] auto derive_test_protocol(const Environment& env)
    -> std::expected<TestProtocol, std::string>;
