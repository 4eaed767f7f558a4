#pragma once

#include <charconv>
#include <concepts>
#include <string>

// The text of an integer in `base` (2 to 36), lowercase digits, a leading '-' when negative;
// there is no <format> in this toolchain.
template <std::integral T>
[[nodiscard]] auto number_text(T value, int base = 10) -> std::string {
    // Room for every binary digit of the widest value and a sign.
    char buffer[sizeof(T) * 8 + 1];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
    return std::string(buffer, result.ptr);
}

// The decimal text, the form that reports and error descriptions print.
template <std::integral T>
[[nodiscard]] auto decimal(T value) -> std::string {
    return number_text(value);
}
