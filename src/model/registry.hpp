#pragma once

#include <harness/harness.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// How a test entry is marked in the test source.
enum class EntryKind { test, benchmark };

// Which time limits apply to an entry: a property of its test executable.
enum class TimeClass { unit, integration, documentation };

struct TestEntry {
    std::string_view name;
    EntryKind kind = EntryKind::test;
    bool ignored = false;
    // Set for a test that passes only when it stops with a failure; the text, when not empty,
    // must appear in the failure message.
    std::optional<std::string_view> should_panic;
    std::string_view ignore_reason;
    std::string_view file;
    unsigned line = 0;
    TimeClass time_class = TimeClass::unit;
    void (*test)() = nullptr;
    void (*bench)(harness::Bencher&) = nullptr;
    // A case of a table: its body is the table's, run on case `case_index`.
    const harness::detail::Table* table = nullptr;
    std::size_t case_index = 0;
};

// The entries linked into this program, as the linker gathered them: one pointer per
// HARNESS_TEST or HARNESS_BENCH, in no particular order. Empty for a program without tests.
[[nodiscard]] auto linked_entries() -> std::span<const harness::detail::Entry* const>;

// The linked entries as test entries, in the order given, a table's entry as one entry per
// case named "name::label", in the table's order. The cases' names are made here and kept
// until the process ends.
[[nodiscard]] auto entries_of(std::span<const harness::detail::Entry* const> linked)
    -> std::vector<TestEntry>;

// The run's set-up and tear-down functions, as the linker gathered them.
[[nodiscard]] auto linked_hooks() -> std::span<const harness::detail::Hook* const>;

// The hooks of one point in the order they run: set-ups by file and line, tear-downs the
// other way round, so that what was set up last is torn down first.
[[nodiscard]] auto hooks_at(std::span<const harness::detail::Hook* const> linked,
                            harness::detail::HookPoint point)
    -> std::vector<const harness::detail::Hook*>;

// Sorts entries by name, bytewise.
void sort_by_name(std::vector<TestEntry>& entries);

// The first two entries of a sorted registry that share a name.
[[nodiscard]] auto first_duplicate(std::span<const TestEntry> sorted)
    -> std::optional<std::pair<const TestEntry*, const TestEntry*>>;
