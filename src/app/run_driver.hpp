#pragma once

#include <time.h>

#include <cstdint>
#include <expected>
#include <span>

#include "app/platform.hpp"
#include "base/io_error.hpp"
#include "model/registry.hpp"
#include "model/run_settings.hpp"
#include "model/tally.hpp"

// One run of the registry, reported in the chosen format. Gives the success flag, or the
// I/O error that stopped the report.
[[nodiscard]] auto run_and_report(const RunSettings& settings, std::span<const TestEntry> tests,
                                  const Platform& platform) -> std::expected<bool, IoError>;

// The time from `start` to `end` of the monotonic clock; never negative.
[[nodiscard]] auto elapsed_between(const timespec& start, const timespec& end) -> Elapsed;

// The shuffle seed that the wall clock gives: nanoseconds since the epoch, modulo 2^64.
// A clock before the epoch stops the process with a fatal report.
[[nodiscard]] auto seed_from_wall_clock(const timespec& now) -> std::uint64_t;
