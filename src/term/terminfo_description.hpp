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
// costs a handful of allocations however many capabilities it has. The program reads and
// sets its few capabilities by position (NumberCapability, StringCapability); the lookups by
// short name ("colors", "setaf") serve tests and tools, and a name outside the standard
// lists is never present.
class CapabilityDescription {
public:
    // The terminal's names, in the order of the names section.
    [[nodiscard]] auto names() const -> const std::vector<std::string>& { return names_; }
    void add_name(std::string name) { names_.push_back(std::move(name)); }

    [[nodiscard]] auto number(NumberCapability capability) const -> std::optional<std::uint32_t> {
        return numbers_[position(capability)];
    }
    // A present string may be empty. The view is valid until the description is changed or
    // destroyed.
    [[nodiscard]] auto string(StringCapability capability) const
        -> std::optional<std::string_view> {
        return string_at(position(capability));
    }
    // Setting a capability again replaces its value. A string value ends at its first 0
    // byte, as in a compiled file.
    void set_number(NumberCapability capability, std::uint32_t value) {
        numbers_[position(capability)] = value;
    }
    void set_string(StringCapability capability, std::string_view value) {
        set_string_at(position(capability), value);
    }

    // Lookups by short name, for tests and the fuzzer.
    [[nodiscard]] auto boolean(std::string_view name) const -> bool;
    [[nodiscard]] auto number(std::string_view name) const -> std::optional<std::uint32_t>;
    [[nodiscard]] auto string(std::string_view name) const -> std::optional<std::string_view>;

    // Building a description by name (tests). Each returns false, and changes nothing, for a
    // name outside the standard lists.
    [[nodiscard]] auto set_boolean(std::string_view name) -> bool;
    [[nodiscard]] auto set_number(std::string_view name, std::uint32_t value) -> bool;
    [[nodiscard]] auto set_string(std::string_view name, std::string_view value) -> bool;

private:
    // The reader fills a description straight from a file's sections, by position.
    friend class DescriptionParser;

    [[nodiscard]] auto string_at(std::size_t position) const -> std::optional<std::string_view>;
    void set_string_at(std::size_t position, std::string_view value);

    // A string is an offset into table_, where it runs up to the next 0 byte; the two
    // values below stand for "absent" and "present and empty". Lengths are found only when
    // a string is looked up, which is rare: reading a file then only has to check that a
    // 0 byte follows each offset.
    static constexpr std::uint32_t kAbsentString = 0xFFFF'FFFF;
    static constexpr std::uint32_t kEmptyString = 0xFFFF'FFFE;

    std::vector<std::string> names_;
    std::bitset<kBooleanCount> booleans_;
    std::array<std::optional<std::uint32_t>, kNumberCount> numbers_{};
    std::array<std::uint32_t, kStringCount> strings_ = absent_strings();
    std::string table_;

    static constexpr auto absent_strings() -> std::array<std::uint32_t, kStringCount> {
        std::array<std::uint32_t, kStringCount> offsets{};
        offsets.fill(kAbsentString);
        return offsets;
    }
};
