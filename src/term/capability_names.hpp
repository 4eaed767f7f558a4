#pragma once

#include <array>
#include <cstddef>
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

// The position of a standard name in its section, or nothing for a name the lists lack.
[[nodiscard]] auto boolean_position(std::string_view name) -> std::optional<std::size_t>;
[[nodiscard]] auto number_position(std::string_view name) -> std::optional<std::size_t>;
[[nodiscard]] auto string_position(std::string_view name) -> std::optional<std::size_t>;
