#pragma once

#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/platform.hpp"
#include "recording_destination.hpp"

// A platform for the tests of harness_main and the drivers: a given environment, a chosen
// answer to "is standard output a terminal" (no, unless told otherwise) that counts how often
// it is asked, a terminal that records what is written to it (or none, so that the plain
// destination writes to standard output), clocks that give fixed readings in turn, and a
// fixed processor count.
class FakePlatform final : public Platform {
public:
    explicit FakePlatform(const Environment& env) : env_(env) {}

    enum class Stdout { not_terminal, terminal };
    void set_stdout(Stdout kind) { stdout_ = kind; }
    [[nodiscard]] auto terminal_questions() const -> int { return terminal_questions_; }

    // With a terminal, the drivers write into `pieces` instead of standard output.
    void use_terminal(std::vector<std::string>& pieces) { pieces_ = &pieces; }
    // Each reading of the monotonic clock takes the next of these; the last one repeats.
    void set_monotonic_readings(std::vector<timespec> readings) {
        monotonic_ = std::move(readings);
    }
    void set_wall_clock(timespec now) { wall_ = now; }

    auto environment() const -> const Environment& override { return env_; }
    auto stdout_is_terminal() const -> bool override {
        ++terminal_questions_;
        return stdout_ == Stdout::terminal;
    }
    auto open_terminal() const -> std::unique_ptr<Destination> override {
        if (pieces_ == nullptr) return nullptr;
        return std::make_unique<RecordingDestination>(*pieces_,
                                                      RecordingDestination::Colours::shown);
    }
    auto monotonic_now() const -> timespec override {
        const timespec now = monotonic_[next_monotonic_];
        if (next_monotonic_ + 1 < monotonic_.size()) ++next_monotonic_;
        return now;
    }
    auto wall_now() const -> timespec override { return wall_; }
    auto available_processors() const -> std::uint64_t override { return 4; }

private:
    const Environment& env_;
    Stdout stdout_ = Stdout::not_terminal;
    mutable int terminal_questions_ = 0;
    std::vector<std::string>* pieces_ = nullptr;
    std::vector<timespec> monotonic_{{0, 0}};
    mutable std::size_t next_monotonic_ = 0;
    timespec wall_{1'700'000'000, 0};
};
