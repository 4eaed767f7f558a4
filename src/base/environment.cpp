/*
 * Reads environment variables: raw lookups come from the process environment through getenv, and
 * text() passes on only values that are valid UTF-8.
 */
#include "base/environment.hpp"

#include <cstdlib>
#include <string>

#include "base/utf8.hpp"

auto Environment::text(std::string_view name) const -> std::optional<std::string_view> {
    auto value = raw(name);
    // Invalid UTF-8 reads as unset, so callers see the same as an absent variable.
    if (!value || !is_valid_utf8(*value)) return std::nullopt;
    return value;
}

namespace {

class ProcessEnvironment final : public Environment {
public:
    auto raw(std::string_view name) const -> std::optional<std::string_view> override {
        const std::string key(name);
        const char* value = std::getenv(key.c_str());
        if (value == nullptr) return std::nullopt;
        return std::string_view(value);
    }
};

}  // namespace

auto process_environment() -> const Environment& {
    static const ProcessEnvironment environment;
    return environment;
}
