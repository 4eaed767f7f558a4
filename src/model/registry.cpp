#include "model/registry.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// The linker defines these around the section when any entry is linked; weak, so that a
// program without tests links too and sees both as null.
extern "C" {
extern const harness::detail::Entry* const __start_harness_entries[] __attribute__((weak));
extern const harness::detail::Entry* const __stop_harness_entries[] __attribute__((weak));
extern const harness::detail::Hook* const __start_harness_hooks[] __attribute__((weak));
extern const harness::detail::Hook* const __stop_harness_hooks[] __attribute__((weak));
}

auto linked_entries() -> std::span<const harness::detail::Entry* const> {
    if (__start_harness_entries == nullptr || __stop_harness_entries == nullptr) return {};
    return {__start_harness_entries, __stop_harness_entries};
}

auto linked_hooks() -> std::span<const harness::detail::Hook* const> {
    if (__start_harness_hooks == nullptr || __stop_harness_hooks == nullptr) return {};
    return {__start_harness_hooks, __stop_harness_hooks};
}

auto hooks_at(std::span<const harness::detail::Hook* const> linked,
              harness::detail::HookPoint point) -> std::vector<const harness::detail::Hook*> {
    std::vector<const harness::detail::Hook*> hooks;
    for (const harness::detail::Hook* hook : linked) {
        if (hook != nullptr && hook->point == point) hooks.push_back(hook);
    }
    const auto place = [](const harness::detail::Hook* hook) {
        return std::pair(std::string_view(hook->file), hook->line);
    };
    std::sort(hooks.begin(), hooks.end(), [&](const auto* a, const auto* b) {
        return point == harness::detail::HookPoint::set_up ? place(a) < place(b)
                                                           : place(b) < place(a);
    });
    return hooks;
}

namespace {

auto entry_of(const harness::detail::Entry& linked) -> TestEntry {
    TestEntry entry;
    entry.name = std::string_view(linked.name, linked.name_size);
    entry.kind = linked.bench != nullptr ? EntryKind::benchmark : EntryKind::test;
    entry.ignored = linked.mark == harness::detail::Mark::ignored;
    if (entry.ignored && linked.mark_text != nullptr) entry.ignore_reason = linked.mark_text;
    if (linked.mark == harness::detail::Mark::should_panic) {
        entry.should_panic =
            linked.mark_text != nullptr ? std::string_view(linked.mark_text) : std::string_view();
    }
    entry.file = linked.file;
    entry.line = linked.line;
    switch (linked.time_class) {
        case harness::detail::TimeClass::unit:
            entry.time_class = TimeClass::unit;
            break;
        case harness::detail::TimeClass::integration:
            entry.time_class = TimeClass::integration;
            break;
        case harness::detail::TimeClass::doc:
            entry.time_class = TimeClass::documentation;
            break;
    }
    entry.test = linked.test;
    entry.bench = linked.bench;
    return entry;
}

// Eight bytes of a name from `at`, big-endian and zero-padded, so that comparing two keys
// compares those bytes of the names.
auto key_at(std::string_view name, std::size_t at) -> std::uint64_t {
    unsigned char bytes[8] = {};
    if (at < name.size())
        std::memcpy(bytes, name.data() + at, std::min<std::size_t>(8, name.size() - at));
    std::uint64_t key = 0;
    for (const unsigned char byte : bytes) key = (key << 8) | byte;
    return key;
}

struct Keyed {
    std::uint64_t key;
    std::uint32_t index;
};

// Sorts by eight bytes at a time: most names differ within their first bytes, so most
// comparisons are of two integers; runs that share the eight bytes are sorted on the next
// eight (a name that ends there sorts first, as bytewise order wants).
void sort_from(std::vector<TestEntry>& entries, std::vector<Keyed>& keyed, std::size_t begin,
               std::size_t end, std::size_t at) {
    for (std::size_t i = begin; i < end; ++i)
        keyed[i].key = key_at(entries[keyed[i].index].name, at);
    std::sort(keyed.begin() + static_cast<std::ptrdiff_t>(begin),
              keyed.begin() + static_cast<std::ptrdiff_t>(end),
              [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    for (std::size_t run = begin; run < end;) {
        std::size_t stop = run + 1;
        while (stop < end && keyed[stop].key == keyed[run].key) ++stop;
        if (stop - run > 1) {
            // Names that end within these eight bytes are equal here, and go first.
            // Any order will do for those: they are equal names.
            auto longer = std::partition(
                keyed.begin() + static_cast<std::ptrdiff_t>(run),
                keyed.begin() + static_cast<std::ptrdiff_t>(stop),
                [&](const Keyed& k) { return entries[k.index].name.size() <= at + 8; });
            const auto first_longer = static_cast<std::size_t>(longer - keyed.begin());
            if (stop - first_longer > 1) sort_from(entries, keyed, first_longer, stop, at + 8);
        }
        run = stop;
    }
}

}  // namespace

void sort_by_name(std::vector<TestEntry>& entries) {
    if (entries.size() < 2) return;
    std::vector<Keyed> keyed(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keyed[i].index = static_cast<std::uint32_t>(i);
    sort_from(entries, keyed, 0, entries.size(), 0);
    // Each entry moves to its place along the cycles of the order, in place: a registry of
    // thousands of entries is not copied whole once more.
    std::vector<bool> placed(entries.size(), false);
    for (std::size_t start = 0; start < entries.size(); ++start) {
        if (placed[start]) continue;
        TestEntry held = entries[start];
        std::size_t at = start;
        for (;;) {
            placed[at] = true;
            const std::size_t from = keyed[at].index;
            if (from == start) break;
            entries[at] = entries[from];
            at = from;
        }
        entries[at] = held;
    }
}

auto entries_of(std::span<const harness::detail::Entry* const> linked) -> std::vector<TestEntry> {
    // The names of all cases in one block, so that a table of thousands of cases costs one
    // allocation; the block stays until the process ends, as the program's own names do.
    std::size_t count = 0;
    std::size_t name_bytes = 0;
    for (const harness::detail::Entry* entry : linked) {
        if (entry == nullptr) continue;
        if (entry->table == nullptr) {
            ++count;
            continue;
        }
        count += entry->table->count;
        for (std::size_t i = 0; i < entry->table->count; ++i)
            name_bytes += entry->name_size + 2 + std::strlen(entry->table->label(i));
    }
    char* names = nullptr;
    if (name_bytes != 0) {
        static std::vector<std::unique_ptr<char[]>> kept;
        kept.push_back(std::make_unique<char[]>(name_bytes));
        names = kept.back().get();
    }

    std::vector<TestEntry> entries;
    entries.reserve(count);
    for (const harness::detail::Entry* entry : linked) {
        if (entry == nullptr) continue;
        if (entry->table == nullptr) {
            entries.push_back(entry_of(*entry));
            continue;
        }
        for (std::size_t i = 0; i < entry->table->count; ++i) {
            const std::string_view label = entry->table->label(i);
            char* name = names;
            names = std::copy_n(entry->name, entry->name_size, names);
            names = std::copy_n("::", 2, names);
            names = std::copy(label.begin(), label.end(), names);
            TestEntry test = entry_of(*entry);
            test.name = std::string_view(name, static_cast<std::size_t>(names - name));
            test.table = entry->table;
            test.case_index = i;
            entries.push_back(test);
        }
    }
    return entries;
}

auto first_duplicate(std::span<const TestEntry> sorted)
    -> std::optional<std::pair<const TestEntry*, const TestEntry*>> {
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].name == sorted[i - 1].name) return std::pair{&sorted[i - 1], &sorted[i]};
    }
    return std::nullopt;
}
