/*
 * Settles the default thread count: the environment variable when set, else the platform's
 * processor count.
 */
#include "app/thread_count.hpp"

#include "base/fatal.hpp"
#include "base/fill.hpp"
#include "base/variable_names.hpp"
#include "cli/number.hpp"

namespace {

constexpr std::string_view kNotPositive = "{} is `{}`, should be a positive integer.";

}  // namespace

auto default_thread_count(const Platform& platform) -> std::uint64_t {
    if (auto value = platform.environment().text(kThreadsVariable)) {
        if (auto count = parse_number(*value); count && *count >= 1) return *count;
        // A set but unparsable or zero value ends the process rather than falling back.
        fatal(fill(kNotPositive, {kThreadsVariable, *value}));
    }
    return platform.available_processors();
}
