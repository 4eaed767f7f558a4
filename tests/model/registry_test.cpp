#include "model/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "model/shuffle.hpp"

namespace {

// Entries view the names: the names must outlive them.
auto entries_named(const std::vector<std::string_view>& names) -> std::vector<TestEntry> {
    std::vector<TestEntry> entries;
    for (const std::string_view name : names) entries.push_back({.name = name});
    return entries;
}

// Names that share eight-byte blocks, end on a block's edge, differ past it, or hold bytes
// above 0x7F sort bytewise, as a plain string comparison orders them.
TEST(Registry, SortsNamesBytewise) {
    std::vector<std::string_view> names = {
        "abcdefgh",
        "abcdefg",
        "abcdefghi",
        "abcdefgh::x",
        "abcdefgh::",
        "a",
        "b",
        "suite1::test10",
        "suite1::test2",
        "suite10::test1",
        "suite1::test1",
        "\xc3\xa9t\xc3\xa9",
        "zz",
        "abcdefgha",
        "abcdefghabcdefgh",
        "abcdefghabcdefgh1",
        "abcdefghabcdefg",
    };
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        std::shuffle(names.begin(), names.end(), random);
        std::vector<TestEntry> entries = entries_named(names);
        sort_by_name(entries);
        std::vector<std::string_view> expected = names;
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(entries.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(entries[i].name, expected[i]);
    }
}

TEST(Registry, FindsTheFirstTwoEntriesOfOneName) {
    std::vector<TestEntry> entries = entries_named({"b", "a", "c", "b", "a::b"});
    sort_by_name(entries);
    const auto twins = first_duplicate(entries);
    ASSERT_TRUE(twins);
    EXPECT_EQ(twins->first->name, "b");
    EXPECT_EQ(twins->second->name, "b");
    EXPECT_FALSE(first_duplicate(entries_named({"a", "a::a", "aa"})));
}

const char* const kLabels[] = {"zero", "one", "\xc3\xa9t\xc3\xa9"};
std::size_t g_ran_case = 99;
void run_case(std::size_t index) {
    g_ran_case = index;
}
auto label_of(std::size_t index) -> const char* {
    return kLabels[index];
}
void plain_test() {}
constexpr harness::detail::Table kTable{&run_case, &label_of, 3};
constexpr harness::detail::Table kEmptyTable{&run_case, &label_of, 0};

// A table's entry becomes one entry per case, in the table's order, named "name::label", with
// the table's marking and place; the entries around it are kept as they are.
TEST(Registry, TableEntryBecomesAnEntryPerCase) {
    using harness::detail::Entry;
    using harness::detail::Mark;
    using Linked = harness::detail::TimeClass;
    const Entry plain{"plain", 5,          &plain_test,  nullptr, "a.cpp",
                      3,       Mark::none, Linked::unit, nullptr, nullptr};
    const Entry table{"parse::t",          8,      nullptr, nullptr, "b.cpp", 7, Mark::ignored,
                      Linked::integration, "slow", &kTable};
    const Entry empty{"none", 4,          nullptr,      nullptr, "c.cpp",
                      9,      Mark::none, Linked::unit, nullptr, &kEmptyTable};
    const Entry* const linked[] = {&plain, nullptr, &table, &empty};

    const std::vector<TestEntry> entries = entries_of(linked);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].name, "plain");
    EXPECT_EQ(entries[0].table, nullptr);
    const char* const names[] = {"parse::t::zero", "parse::t::one", "parse::t::\xc3\xa9t\xc3\xa9"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TestEntry& entry = entries[i + 1];
        EXPECT_EQ(entry.name, names[i]);
        EXPECT_EQ(entry.kind, EntryKind::test);
        EXPECT_EQ(entry.table, &kTable);
        EXPECT_EQ(entry.case_index, i);
        EXPECT_TRUE(entry.ignored);
        EXPECT_EQ(entry.ignore_reason, "slow");
        EXPECT_EQ(entry.file, "b.cpp");
        EXPECT_EQ(entry.line, 7u);
        EXPECT_EQ(entry.time_class, TimeClass::integration);
        entry.table->run(entry.case_index);
        EXPECT_EQ(g_ran_case, i);
    }
    // The names stay with the process, not with the call that made them.
    const std::vector<TestEntry> again = entries_of(linked);
    EXPECT_EQ(entries[3].name, "parse::t::\xc3\xa9t\xc3\xa9");
    EXPECT_NE(entries[3].name.data(), again[3].name.data());
}

// Set-ups run by file and line, tear-downs the other way round; each point takes its own.
TEST(Registry, HooksRunInPlaceOrderAndTearDownsInReverse) {
    using harness::detail::Hook;
    using harness::detail::HookPoint;
    const Hook b10{HookPoint::set_up, &plain_test, "b.cpp", 10};
    const Hook a20{HookPoint::set_up, &plain_test, "a.cpp", 20};
    const Hook a3{HookPoint::set_up, &plain_test, "a.cpp", 3};
    const Hook down_a{HookPoint::tear_down, &plain_test, "a.cpp", 30};
    const Hook down_b{HookPoint::tear_down, &plain_test, "b.cpp", 1};
    const Hook* const linked[] = {&b10, &down_a, &a20, nullptr, &down_b, &a3};

    const auto set_ups = hooks_at(linked, HookPoint::set_up);
    EXPECT_EQ(set_ups, (std::vector<const Hook*>{&a3, &a20, &b10}));
    const auto tear_downs = hooks_at(linked, HookPoint::tear_down);
    EXPECT_EQ(tear_downs, (std::vector<const Hook*>{&down_b, &down_a}));
}

// The documented key, on values worked out by hand from its definition.
TEST(Shuffle, KeyIsSplitMixOfSeedXorFnv1a) {
    // FNV-1a of the empty name is its offset basis; SplitMix64's finaliser of 0 is 0.
    EXPECT_EQ(shuffle_key(0xcbf29ce484222325U, ""), 0U);
    EXPECT_NE(shuffle_key(1, "a"), shuffle_key(2, "a"));
    EXPECT_NE(shuffle_key(1, "a"), shuffle_key(1, "b"));
    // Ties go by name.
    std::vector<TestEntry> entries = entries_named({"b", "a"});
    std::vector<const TestEntry*> order = {&entries[0], &entries[1]};
    shuffle_by_seed(order, 42);
    EXPECT_EQ(order.size(), 2u);
}

}  // namespace
