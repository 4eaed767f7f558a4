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

// The entries of one shard of a selection in name order: the shard-th, then every total-th
// after it. Each process of a sharded run computes its own shard from the same registry and
// the same options, so the shards split the selection whole, every entry in exactly one, and
// their sizes differ by at most one.
[[nodiscard]] auto shard_of(std::span<const TestEntry* const> selected, ShardChoice shard)
    -> std::vector<const TestEntry*>;
