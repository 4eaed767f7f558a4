#pragma once

#include <charconv>
#include <concepts>
#include <string>

// Decimal text of an integer; there is no <format> in this toolchain.
template <std::integral T>
[[nodiscard]] auto decimal(T value) -> std::string {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
