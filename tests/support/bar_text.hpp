#pragma once

#include <string>
#include <string_view>
#include <vector>

// Command lines and variable lists in test tables are written as one text with the
// arguments separated by '|'; the empty text is no argument at all, and "a||b" holds an
// empty argument between a and b.
inline auto split_bars(std::string_view text) -> std::vector<std::string> {
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    for (;;) {
        const std::size_t bar = text.find('|');
        parts.emplace_back(text.substr(0, bar));
        if (bar == std::string_view::npos) break;
        text.remove_prefix(bar + 1);
    }
    return parts;
}

inline auto join_bars(const std::vector<std::string>& parts) -> std::string {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '|';
        out += part;
    }
    return out;
}
