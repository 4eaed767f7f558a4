#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/destination.hpp"

// A destination that keeps what a writer hands it, piece by piece, in a list the test
// owns. With colours, a colour change is kept as "<fg N>" and a reset as "<reset>".
class RecordingDestination final : public Destination {
public:
    enum class Colours { none, shown };

    explicit RecordingDestination(std::vector<std::string>& pieces, Colours colours = Colours::none)
        : pieces_(pieces), colours_(colours) {}

    auto write_all(std::string_view bytes) -> std::expected<void, IoError> override {
        pieces_.emplace_back(bytes);
        return {};
    }
    auto flush() -> std::expected<void, IoError> override { return {}; }
    auto has_colours() const -> bool override { return colours_ == Colours::shown; }
    auto set_foreground(unsigned colour) -> std::expected<bool, IoError> override {
        pieces_.push_back("<fg " + std::to_string(colour) + ">");
        return true;
    }
    auto reset_attributes() -> std::expected<bool, IoError> override {
        pieces_.emplace_back("<reset>");
        return true;
    }

private:
    std::vector<std::string>& pieces_;
    Colours colours_;
};
