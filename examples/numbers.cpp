/*
 * Reads comma-separated decimals: parse accepts text only when std::from_chars turns all of it
 * into a long; split cuts at every separator and keeps empty fields; sum parses each comma field
 * and throws std::invalid_argument naming the first field refused.
 */
#include "numbers.hpp"

#include <charconv>
#include <stdexcept>

namespace numbers {

std::optional<long> parse(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> fields;
    for (;;) {
        const auto at = text.find(separator);
        fields.emplace_back(text.substr(0, at));
        // With no separator left, the rest is the last field, even when empty, so "a," gives two
        // fields.
        if (at == std::string_view::npos) return fields;
        text.remove_prefix(at + 1);
    }
}

long sum(std::string_view text) {
    long total = 0;
    for (const std::string& field : split(text, ',')) {
        const auto value = parse(field);
        if (!value) throw std::invalid_argument("not a number: " + field);
        total += *value;
    }
    return total;
}

}  // namespace numbers
