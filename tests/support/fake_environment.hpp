#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bar_text.hpp"
#include "base/environment.hpp"

// Only the variables it is given, nothing of the process's own environment; it records
// every lookup in order, so a test can check which variables were read and when.
class FakeEnvironment final : public Environment {
public:
    FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> variables = {})
        : variables_(variables) {}

    // From the table form "NAME=value|NAME=value"; an entry without '=' is its own name and
    // value.
    explicit FakeEnvironment(std::string_view assignments) {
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

    void set(std::string name, std::string value) {
        variables_[std::move(name)] = std::move(value);
    }

    // The names looked up so far, in order, as "A|B".
    [[nodiscard]] auto reads() const -> std::string { return join_bars(reads_); }

private:
    std::map<std::string, std::string> variables_;
    mutable std::vector<std::string> reads_;
};
