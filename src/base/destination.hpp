#pragma once

#include <expected>
#include <string_view>
#include <utility>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"

// Where a report writer sends its bytes: the plain destination below, or the terminal
// writer, which can also change colours; or, for a second report, a file.
class Destination {
public:
    virtual ~Destination() = default;
    [[nodiscard]] virtual auto write_all(std::string_view bytes)
        -> std::expected<void, IoError> = 0;
    [[nodiscard]] virtual auto flush() -> std::expected<void, IoError> = 0;
    // True when the destination can change colours at all; the writers colour only then.
    [[nodiscard]] virtual auto has_colours() const -> bool = 0;
    // True when a colour change was written; false when the terminal cannot show it.
    [[nodiscard]] virtual auto set_foreground(unsigned colour) -> std::expected<bool, IoError> = 0;
    // True when a reset sequence was written; false when the terminal has none.
    [[nodiscard]] virtual auto reset_attributes() -> std::expected<bool, IoError> = 0;
};

// Standard output written directly, without colours.
class PlainDestination final : public Destination {
public:
    auto write_all(std::string_view bytes) -> std::expected<void, IoError> override;
    auto flush() -> std::expected<void, IoError> override;
    auto has_colours() const -> bool override { return false; }
    auto set_foreground(unsigned) -> std::expected<bool, IoError> override { return false; }
    auto reset_attributes() -> std::expected<bool, IoError> override { return false; }
};

// A file that a second report of the run goes to, written straight through (each write is a
// whole piece of that report), without colours.
class FileDestination final : public Destination {
public:
    explicit FileDestination(UniqueFd file) : file_(std::move(file)) {}
    auto write_all(std::string_view bytes) -> std::expected<void, IoError> override;
    auto flush() -> std::expected<void, IoError> override { return {}; }
    auto has_colours() const -> bool override { return false; }
    auto set_foreground(unsigned) -> std::expected<bool, IoError> override { return false; }
    auto reset_attributes() -> std::expected<bool, IoError> override { return false; }

private:
    UniqueFd file_;
};
