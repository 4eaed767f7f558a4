/*
 * Picks the entries a run takes: is_admitted checks one entry against the name and marking
 * options, selected_entries keeps the admitted ones that the kind options allow, and shard_of
 * deals that list round-robin to one shard. The returned pointers point into the registry span and
 * live only as long as it does.
 */
#include "model/selection.hpp"

#include <algorithm>
#include <string_view>

namespace {

auto matches(std::string_view name, std::string_view filter, bool exact) -> bool {
    return exact ? name == filter : name.find(filter) != std::string_view::npos;
}

auto matches_any(std::string_view name, const std::vector<std::string_view>& filters, bool exact)
    -> bool {
    return std::ranges::any_of(filters,
                               [&](std::string_view f) { return matches(name, f, exact); });
}

}  // namespace

// An empty filter list admits every name; skip filters share the exact flag, so under --exact only
// a whole-name match skips an entry.
auto is_admitted(const RunSettings& settings, const TestEntry& entry) -> bool {
    if (!settings.filters.empty() &&
        !matches_any(entry.name, settings.filters, settings.exact_match)) {
        return false;
    }
    if (matches_any(entry.name, settings.skip_filters, settings.exact_match)) return false;
    if (settings.ignored_selection == IgnoredSelection::only_ignored && !entry.ignored)
        return false;
    if (settings.exclude_should_panic && entry.should_panic) return false;
    return true;
}

auto selected_entries(const RunSettings& settings, std::span<const TestEntry> registry)
    -> std::vector<const TestEntry*> {
    std::vector<const TestEntry*> selected;
    for (const TestEntry& entry : registry) {
        if (!is_admitted(settings, entry)) continue;
        // A benchmark under --bench stays even when tests were not asked for; anything else needs
        // select_tests, so when only benchmarks are asked for, plain tests drop out.
        const bool measured = entry.kind == EntryKind::benchmark && settings.select_benchmarks;
        if (!measured && !settings.select_tests) continue;
        selected.push_back(&entry);
    }
    return selected;
}

auto shard_of(std::span<const TestEntry* const> selected, ShardChoice shard)
    -> std::vector<const TestEntry*> {
    std::vector<const TestEntry*> taken;
    // Starting at index and stepping by total: index 1 of total 3 over seven entries takes
    // positions 1 and 4.
    for (std::size_t at = shard.index; at < selected.size(); at += shard.total) {
        taken.push_back(selected[at]);
    }
    return taken;
}
