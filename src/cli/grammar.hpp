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
// Every query takes an entry's short or long name; a name that is not in the table is a
// programming error and aborts.
class OptionMatches {
public:
    [[nodiscard]] auto is_present(std::string_view name) const -> bool;
    // The value of the first occurrence.
    [[nodiscard]] auto value_of(std::string_view name) const -> std::optional<std::string_view>;
    // Every value, in command-line order.
    [[nodiscard]] auto values_of(std::string_view name) const
        -> std::span<const std::string_view>;
    [[nodiscard]] auto free_arguments() const -> std::span<const std::string_view> {
        return free_arguments_;
    }

    // How often the entry at `index` of the option table occurred.
    [[nodiscard]] auto occurrence_count(std::size_t index) const -> std::size_t {
        return entries_[index].count;
    }

private:
    struct Entry {
        std::size_t count = 0;
        std::vector<std::string_view> values;
    };

    [[nodiscard]] auto entry(std::string_view name) const -> const Entry&;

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
