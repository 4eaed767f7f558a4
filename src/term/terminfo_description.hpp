#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/capability_names.hpp"

// A terminal's capability description: its names and the standard capabilities it has.
//
// Capabilities are kept by their position in the standard lists (capability_names.hpp), in
// fixed-size arrays, and every string value lives in one owned table, so that a description
// costs a handful of allocations however many capabilities it has. Lookups go by short
// name ("colors", "setaf"); a name outside the standard lists is never present.
class CapabilityDescription {
public:
    // The terminal's names, in the order of the names section.
    [[nodiscard]] auto names() const -> const std::vector<std::string>& { return names_; }

    [[nodiscard]] auto boolean(std::string_view name) const -> bool;
    [[nodiscard]] auto number(std::string_view name) const -> std::optional<std::uint32_t>;
    // A present string may be empty. The view is valid until the description is changed or
    // destroyed.
    [[nodiscard]] auto string(std::string_view name) const -> std::optional<std::string_view>;

    // Building a description by name (the built-in fallback, tests). Each returns false, and
    // changes nothing, for a name outside the standard lists. Setting a capability again
    // replaces its value.
    void add_name(std::string name) { names_.push_back(std::move(name)); }
    [[nodiscard]] auto set_boolean(std::string_view name) -> bool;
    [[nodiscard]] auto set_number(std::string_view name, std::uint32_t value) -> bool;
    [[nodiscard]] auto set_string(std::string_view name, std::string_view value) -> bool;

private:
    // The reader fills a description straight from a file's sections, by position.
    friend class DescriptionParser;

    static constexpr std::uint32_t kAbsentString = 0xFFFF'FFFF;

    // A range of table_; begin kAbsentString marks a capability that is not present.
    struct StringRange {
        std::uint32_t begin = kAbsentString;
        std::uint32_t length = 0;
    };

    std::vector<std::string> names_;
    std::bitset<kBooleanCount> booleans_;
    std::array<std::optional<std::uint32_t>, kNumberCount> numbers_{};
    std::array<StringRange, kStringCount> strings_{};
    std::string table_;
};
