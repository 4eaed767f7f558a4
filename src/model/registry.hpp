#pragma once

#include <optional>
#include <span>
#include <string_view>

// How a test entry is marked in the test source.
enum class EntryKind { test, benchmark };

struct TestEntry {
    std::string_view name;
    EntryKind kind = EntryKind::test;
    bool ignored = false;
    // Set for a test that passes only when it stops with a fatal error; the text, when not
    // empty, must appear in the failure message.
    std::optional<std::string_view> should_panic;
};

// The compiled-in registry. This build carries no tests.
inline constexpr std::span<const TestEntry> kTestRegistry{};
