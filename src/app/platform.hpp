#pragma once

#include <time.h>

#include <cstdint>
#include <memory>

#include "base/destination.hpp"
#include "base/environment.hpp"

// What the program takes from the process around it: the environment, whether standard
// output is a terminal, the terminal writer, the clocks and the processor count. main builds
// the process's own and hands it to harness_main, which hands it down; tests hand in fakes.
class Platform {
public:
    virtual ~Platform() = default;
    [[nodiscard]] virtual auto environment() const -> const Environment& = 0;
    // Whether standard output (descriptor 1) is a terminal; asked anew on every call.
    [[nodiscard]] virtual auto stdout_is_terminal() const -> bool = 0;
    // The terminal writer on standard output when the terminal has a usable description;
    // null otherwise.
    [[nodiscard]] virtual auto open_terminal() const -> std::unique_ptr<Destination> = 0;
    [[nodiscard]] virtual auto monotonic_now() const -> timespec = 0;
    // The wall clock: time since the Unix epoch.
    [[nodiscard]] virtual auto wall_now() const -> timespec = 0;
    // The processors this process may run on.
    [[nodiscard]] virtual auto available_processors() const -> std::uint64_t = 0;
};

// The process's own. The environment is the caller's, which must outlive the platform; its
// variables are looked up when asked for, not copied.
class ProcessPlatform final : public Platform {
public:
    explicit ProcessPlatform(const Environment& env) : env_(env) {}
    auto environment() const -> const Environment& override { return env_; }
    auto stdout_is_terminal() const -> bool override;
    auto open_terminal() const -> std::unique_ptr<Destination> override;
    auto monotonic_now() const -> timespec override;
    auto wall_now() const -> timespec override;
    auto available_processors() const -> std::uint64_t override;

private:
    const Environment& env_;
};
