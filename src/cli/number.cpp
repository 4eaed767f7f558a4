/*
 * Reads an unsigned decimal number digit by digit, rejecting empty text, stray characters and
 * overflow with fixed messages.
 */
#include "cli/number.hpp"

#include <limits>

auto parse_number(std::string_view text) -> std::expected<std::uint64_t, std::string_view> {
    if (text.empty()) return std::unexpected(kEmptyNumberError);
    if (text.front() == '+') text.remove_prefix(1);
    // A sign with no digits after it is reported like any other stray character.
    if (text.empty()) return std::unexpected(kInvalidDigitError);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::unexpected(kInvalidDigitError);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying so the value never wraps: with value 1844674407370955161,
        // digit 5 still fits, but digit 6 exceeds the 64-bit maximum and is rejected.
        if (value > (kMax - digit) / 10) return std::unexpected(kNumberTooLargeError);
        value = value * 10 + digit;
    }
    return value;
}
