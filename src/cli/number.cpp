#include "cli/number.hpp"

auto parse_number(std::string_view text) -> std::expected<std::uint64_t, std::string_view> {
    if (text.empty()) return std::unexpected("cannot parse integer from empty string");
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::unexpected("invalid digit found in string");
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::unexpected("invalid digit found in string");
        if (__builtin_mul_overflow(value, 10U, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
            return std::unexpected("number too large to fit in target type");
        }
    }
    return value;
}
