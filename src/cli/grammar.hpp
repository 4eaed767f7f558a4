#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_table.hpp"

// What the grammar pass found: for every entry of the option table its occurrences in
// command-line order, and the free arguments. Values and free arguments are views into
// the argument strings, which must outlive the matches.
//
// Every query names its entry by id, `option("quiet")` or `option("q")`, so that only the
// table's own names compile.
class OptionMatches {
public:
    [[nodiscard]] auto is_present(OptionId id) const -> bool { return occurrence_count(id) > 0; }
    // How often the entry occurred.
    [[nodiscard]] auto occurrence_count(OptionId id) const -> std::size_t {
        return entries_[id.index()].count;
    }
    // The value of the first occurrence.
    [[nodiscard]] auto value_of(OptionId id) const -> std::optional<std::string_view> {
        const auto& values = entries_[id.index()].values;
        if (values.empty()) return std::nullopt;
        return values.front();
    }
    // Every value, in command-line order.
    [[nodiscard]] auto values_of(OptionId id) const -> std::span<const std::string_view> {
        return entries_[id.index()].values;
    }
    [[nodiscard]] auto free_arguments() const -> std::span<const std::string_view> {
        return free_arguments_;
    }

private:
    struct Entry {
        std::size_t count = 0;
        std::vector<std::string_view> values;
    };

    friend auto match_options(std::span<const std::string_view> args)
        -> std::expected<OptionMatches, std::string>;

    std::array<Entry, kOptionTable.size()> entries_{};
    std::vector<std::string_view> free_arguments_;
};

// The grammar pass over the arguments that follow the program path. The first offending
// argument, from the left, gives the error message; nothing after it is examined.
[[nodiscard]] auto match_options(std::span<const std::string_view> args)
    -> std::expected<OptionMatches, std::string>;

// The repeated-option check, in table order: the first entry that may occur at most once
// but occurred more often gives the error message, naming the entry by its main name.
[[nodiscard]] auto check_repeated_options(const OptionMatches& matches)
    -> std::expected<void, std::string>;
