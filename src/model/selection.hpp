#pragma once

#include <span>
#include <vector>

#include "model/registry.hpp"
#include "model/run_settings.hpp"

// Whether a run or a listing takes the entry by its name and markings: name filters
// (substring, or whole name with `--exact`), `--skip`, the ignored selection and
// `--exclude-should-panic`. A listing shows every such entry with its own markings.
[[nodiscard]] auto is_admitted(const RunSettings& settings, const TestEntry& entry) -> bool;

// The entries a run takes, in registry order, as pointers into the registry: the admitted
// ones, less the tests when only benchmarks were asked for. The run runs an ignored one when
// ignored tests were asked for, and measures a benchmark only with --bench (otherwise it runs
// once, as a test).
[[nodiscard]] auto selected_entries(const RunSettings& settings,
                                    std::span<const TestEntry> registry)
    -> std::vector<const TestEntry*>;
