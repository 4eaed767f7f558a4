#include "app/thread_count.hpp"

#include <string>

#include "base/fatal.hpp"
#include "cli/number.hpp"

auto default_thread_count(const Platform& platform) -> std::uint64_t {
    if (auto value = platform.environment().text(kThreadsVariable)) {
        if (auto count = parse_number(*value); count && *count >= 1) return *count;
        fatal(std::string(kThreadsVariable) + " is `" + std::string(*value) +
              "`, should be a positive integer.");
    }
    return platform.available_processors();
}
