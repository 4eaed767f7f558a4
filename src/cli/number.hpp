#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

inline constexpr std::string_view kEmptyNumberError = "cannot parse integer from empty string";
inline constexpr std::string_view kInvalidDigitError = "invalid digit found in string";
inline constexpr std::string_view kNumberTooLargeError = "number too large to fit in target type";

// The one way every number on the command line and in the environment is read: an optional
// "+" and one or more decimal digits, nothing else, fitting in 64 unsigned bits. The text
// is read from the left and the first problem met names the error.
[[nodiscard]] auto parse_number(std::string_view text)
    -> std::expected<std::uint64_t, std::string_view>;
