#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The standard capability short names (capnames) in the order of the curses header term.h.
// A compiled terminfo file stores its booleans, numbers and strings by position only; the
// capability at position i of a section is the one named at position i here.
inline constexpr std::size_t kBooleanCount = 44;
inline constexpr std::size_t kNumberCount = 39;
inline constexpr std::size_t kStringCount = 414;

extern const std::array<std::string_view, kBooleanCount> kBooleanNames;
extern const std::array<std::string_view, kNumberCount> kNumberNames;
extern const std::array<std::string_view, kStringCount> kStringNames;

// The capabilities that the program itself reads or sets, by their fixed positions in the
// lists above; capability_names.cpp checks each against its name while compiling.
enum class NumberCapability : std::uint16_t {
    colors = 13,  // max_colors
};
enum class StringCapability : std::uint16_t {
    sgr0 = 39,    // exit_attribute_mode
    sgr = 131,    // set_attributes
    op = 297,     // orig_pair
    setaf = 359,  // set_a_foreground
    setab = 360,  // set_a_background
};

[[nodiscard]] constexpr auto position(NumberCapability capability) -> std::size_t {
    return static_cast<std::size_t>(capability);
}
[[nodiscard]] constexpr auto position(StringCapability capability) -> std::size_t {
    return static_cast<std::size_t>(capability);
}

// The position of a standard name in its section, or nothing for a name the lists lack.
[[nodiscard]] auto boolean_position(std::string_view name) -> std::optional<std::size_t>;
[[nodiscard]] auto number_position(std::string_view name) -> std::optional<std::size_t>;
[[nodiscard]] auto string_position(std::string_view name) -> std::optional<std::size_t>;
