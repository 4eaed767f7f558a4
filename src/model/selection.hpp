#pragma once

#include <span>
#include <vector>

#include "model/registry.hpp"
#include "model/run_settings.hpp"

// The entries a run or a listing takes: name filters (substring, or whole name with
// `--exact`), `--skip`, the ignored selection, `--exclude-should-panic`, and tests versus
// benchmarks. Benchmarks become plain tests unless benchmarks were asked for. Registry
// order is kept.
// The entries a run takes, in registry order, as they stand in the registry: a run runs an
// ignored one when ignored tests were asked for, and measures a benchmark only with
// --bench (otherwise it runs once, as a test).
[[nodiscard]] auto selected_entries(const RunSettings& settings,
                                    std::span<const TestEntry> registry)
    -> std::vector<const TestEntry*>;

// The same entries as copies carrying the markings the run gives them.
[[nodiscard]] auto select_entries(const RunSettings& settings, std::span<const TestEntry> registry)
    -> std::vector<TestEntry>;

// Whether a listing shows the entry: the name filters, `--skip`, the ignored selection and
// `--exclude-should-panic`.
[[nodiscard]] auto is_admitted(const RunSettings& settings, const TestEntry& entry) -> bool;

// The entries a listing shows: the same name filters, `--skip`, ignored selection and
// `--exclude-should-panic`, with every entry keeping its own marking, so that benchmarks
// are counted as benchmarks and ignored entries as ignored.
[[nodiscard]] auto admit_entries(const RunSettings& settings, std::span<const TestEntry> registry)
    -> std::vector<TestEntry>;
