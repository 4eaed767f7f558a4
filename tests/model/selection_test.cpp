/*
 * Checks which entries `selected_entries` and `is_admitted` keep from a fixed five-entry registry
 * under different `RunSettings`. Each table row builds its settings with `with`, runs them through
 * one of the two, and compares the result, flattened by `names`, with an expected string. The rows
 * walk through substring and exact filters, skip filters, ignored selection, the fourth field and
 * the benchmark/test switches.
 */
#include "model/selection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only `math::add_overflow` sets the fourth field, so the "exclude should_panic" row drops just
// that entry.
constexpr TestEntry kRegistry[] = {
    {"math::add", EntryKind::test, false, std::nullopt},
    {"math::add_overflow", EntryKind::test, false, std::string_view("overflow")},
    {"math::slow", EntryKind::test, true, std::nullopt},
    {"io::read", EntryKind::test, false, std::nullopt},
    {"bench::sort", EntryKind::benchmark, false, std::nullopt},
};

// The names with each entry's own markings: a benchmark [b], an ignored entry [i].
auto names(const std::vector<const TestEntry*>& entries) -> std::string {
    std::string out;
    // Each name is followed by a space, so expected strings end in a space and an empty selection
    // compares equal to "".
    for (const TestEntry* e : entries) {
        out += std::string(e->name) + (e->kind == EntryKind::benchmark ? "[b]" : "") +
               (e->ignored ? "[i]" : "") + " ";
    }
    return out;
}

// Applies `is_admitted` alone, entry by entry in registry order, so the listing rows show what it
// keeps without `selected_entries`' benchmark/test choice.
auto admitted(const RunSettings& settings) -> std::vector<const TestEntry*> {
    std::vector<const TestEntry*> out;
    for (const TestEntry& entry : kRegistry) {
        if (is_admitted(settings, entry)) out.push_back(&entry);
    }
    return out;
}

struct SelectionRow {
    const char* what;
    RunSettings settings;
    const char* selected;
};

// Starts from default `RunSettings` and applies the lambda, so a row states only what differs from
// the defaults.
auto with(auto change) -> RunSettings {
    RunSettings settings;
    change(settings);
    return settings;
}

// In "skip exactly", `exact_match` also governs skip filters; no name equals "math", so nothing is
// skipped.
TEST(Selection, FiltersSkipsIgnoredAndBenchmarks) {
    // clang-format off
    const SelectionRow rows[] = {
        {"everything, benchmarks too", {}, "math::add math::add_overflow math::slow[i] io::read bench::sort[b] "},
        {"substring filters", with([](RunSettings& s) { s.filters = {"add", "io"}; }),
         "math::add math::add_overflow io::read "},
        {"exact filter", with([](RunSettings& s) { s.filters = {"math::add"}; s.exact_match = true; }), "math::add "},
        {"exact filter matching nothing", with([](RunSettings& s) { s.filters = {"add"}; s.exact_match = true; }), ""},
        {"skip by substring", with([](RunSettings& s) { s.skip_filters = {"math"}; }), "io::read bench::sort[b] "},
        {"skip exactly", with([](RunSettings& s) { s.skip_filters = {"math"}; s.exact_match = true; }),
         "math::add math::add_overflow math::slow[i] io::read bench::sort[b] "},
        {"only ignored", with([](RunSettings& s) { s.ignored_selection = IgnoredSelection::only_ignored; }),
         "math::slow[i] "},
        {"include ignored", with([](RunSettings& s) { s.ignored_selection = IgnoredSelection::include_ignored; }),
         "math::add math::add_overflow math::slow[i] io::read bench::sort[b] "},
        {"exclude should_panic", with([](RunSettings& s) { s.exclude_should_panic = true; }),
         "math::add math::slow[i] io::read bench::sort[b] "},
        {"--bench alone", with([](RunSettings& s) { s.select_benchmarks = true; s.select_tests = false; }),
         "bench::sort[b] "},
        {"--bench --test", with([](RunSettings& s) { s.select_benchmarks = true; }),
         "math::add math::add_overflow math::slow[i] io::read bench::sort[b] "},
    };
    // clang-format on
    for (const SelectionRow& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(names(selected_entries(row.settings, kRegistry)), row.selected);
    }
}

// A listing shows entries as they are marked: `--bench` neither hides tests nor is needed
// for a benchmark to count as one.
TEST(Selection, ListingKeepsEveryEntrysOwnMarking) {
    // clang-format off
    const SelectionRow rows[] = {
        {"everything", {}, "math::add math::add_overflow math::slow[i] io::read bench::sort[b] "},
        {"--bench alone", with([](RunSettings& s) { s.select_benchmarks = true; s.select_tests = false; }),
         "math::add math::add_overflow math::slow[i] io::read bench::sort[b] "},
        {"only ignored", with([](RunSettings& s) { s.ignored_selection = IgnoredSelection::only_ignored; }),
         "math::slow[i] "},
        {"filter and skip", with([](RunSettings& s) { s.filters = {"o"}; s.skip_filters = {"io"}; }),
         "math::add_overflow math::slow[i] bench::sort[b] "},
    };
    // clang-format on
    for (const SelectionRow& row : rows) {
        SCOPED_TRACE(row.what);
        // In "filter and skip", "o" matches `math::add_overflow`, `math::slow`, `io::read` and
        // `bench::sort`, and the skip filter "io" then removes `io::read`.
        EXPECT_EQ(names(admitted(row.settings)), row.selected);
    }
}

TEST(Selection, EmptyRegistrySelectsNothingWhateverTheSettings) {
    // An empty filter matches any name as a substring, yet an empty registry still yields nothing.
    EXPECT_TRUE(selected_entries(with([](RunSettings& s) { s.filters = {""}; }), {}).empty());
}

}  // namespace
