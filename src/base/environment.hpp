#pragma once

#include <optional>
#include <string_view>

// The process environment behind a small interface, so that code which reads variables
// can be given an environment in tests and fuzzers without touching the process's own.
class Environment {
public:
    virtual ~Environment() = default;
    // The raw bytes of a variable, when it is present at all.
    [[nodiscard]] virtual auto raw(std::string_view name) const
        -> std::optional<std::string_view> = 0;
    // A variable counts as set when it is present and its value is valid UTF-8.
    [[nodiscard]] auto text(std::string_view name) const -> std::optional<std::string_view>;
};

// The real environment of this process (environ).
[[nodiscard]] auto process_environment() -> const Environment&;
