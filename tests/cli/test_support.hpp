#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/environment.hpp"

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

// Views of argument strings, as the program hands them to the parser.
inline auto views(const std::vector<std::string>& args) -> std::vector<std::string_view> {
    return {args.begin(), args.end()};
}

inline auto join_bars(const std::vector<std::string>& parts) -> std::string {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '|';
        out += part;
    }
    return out;
}

// An environment given as "NAME=value|NAME=value" that records every lookup in order.
class RecordingEnvironment final : public Environment {
public:
    explicit RecordingEnvironment(std::string_view assignments) {
        for (const std::string& assignment : split_bars(assignments)) {
            const std::size_t equals = assignment.find('=');
            variables_[assignment.substr(0, equals)] = assignment.substr(equals + 1);
        }
    }

    auto raw(std::string_view name) const -> std::optional<std::string_view> override {
        reads_.emplace_back(name);
        const auto found = variables_.find(std::string(name));
        if (found == variables_.end()) return std::nullopt;
        return std::string_view(found->second);
    }

    // The names looked up so far, in order, as "A|B".
    [[nodiscard]] auto reads() const -> std::string { return join_bars(reads_); }

private:
    std::map<std::string, std::string> variables_;
    mutable std::vector<std::string> reads_;
};
