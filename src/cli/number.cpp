#include "cli/number.hpp"

#include <limits>
#include <string>

#include "base/fatal.hpp"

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
        if (value > (kMax - digit) / 10) return std::unexpected(kNumberTooLargeError);
        value = value * 10 + digit;
    }
    return value;
}

auto switch_is_on(const Environment& env, std::string_view name) -> bool {
    const auto value = env.text(name);
    return value && *value != "0";
}

auto time_limit_from(const Environment& env, std::string_view name, LimitPair fallback)
    -> LimitPair {
    const auto value = env.text(name);
    if (!value) return fallback;
    const std::size_t comma = value->find(',');
    if (comma == std::string_view::npos) {
        std::string message = "Duration variable ";
        message.append(name).append(" expected to have 2 numbers separated by comma, but got ");
        message.append(*value);
        fatal(message);
    }
    // Everything after the first comma is the critical part, so a second comma makes it
    // fail the number rule rather than being ignored.
    const std::string_view parts[2] = {value->substr(0, comma), value->substr(comma + 1)};
    std::uint64_t times[2] = {};
    for (int i = 0; i < 2; ++i) {
        const auto number = parse_number(parts[i]);
        if (!number) {
            std::string message = "Duration value in variable ";
            message.append(name).append(" is expected to be a number, but got ");
            message.append(parts[i]);
            fatal(message);
        }
        times[i] = *number;
    }
    if (times[0] > times[1]) {
        fatal("Test execution warn time should be less or equal to the critical time");
    }
    return LimitPair{times[0], times[1]};
}
