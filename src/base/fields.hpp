#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

// The fields of a text between each `delimiter`, in order, empty ones included: n delimiters
// give n + 1 fields, so "" is one empty field and "a:" is "a" then "". Fields are views of
// the text, which must outlive them. Used in a range-for:
//     for (const std::string_view line : split_fields(text, '\n')) ...
class FieldSplitter {
public:
    class Iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        Iterator() = default;
        Iterator(std::string_view text, char delimiter) : rest_(text), delimiter_(delimiter) {
            ++*this;
        }

        [[nodiscard]] auto operator*() const -> std::string_view { return field_; }
        auto operator++() -> Iterator& {
            if (last_) {
                done_ = true;
                return *this;
            }
            const std::size_t at = rest_.find(delimiter_);
            field_ = rest_.substr(0, at);
            last_ = at == std::string_view::npos;
            rest_.remove_prefix(last_ ? rest_.size() : at + 1);
            return *this;
        }
        auto operator++(int) -> Iterator {
            Iterator before = *this;
            ++*this;
            return before;
        }
        [[nodiscard]] auto operator==(std::default_sentinel_t) const -> bool { return done_; }

    private:
        std::string_view rest_;
        std::string_view field_;
        char delimiter_ = '\0';
        bool last_ = false;
        bool done_ = false;
    };

    FieldSplitter(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

    [[nodiscard]] auto begin() const -> Iterator { return Iterator(text_, delimiter_); }
    [[nodiscard]] auto end() const -> std::default_sentinel_t { return {}; }

private:
    std::string_view text_;
    char delimiter_;
};

[[nodiscard]] inline auto split_fields(std::string_view text, char delimiter) -> FieldSplitter {
    return FieldSplitter(text, delimiter);
}
