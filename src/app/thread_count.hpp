#pragma once

#include <cstdint>
#include <string_view>

#include "app/platform.hpp"

inline constexpr std::string_view kThreadsVariable = "HARNESS_THREADS";

// HARNESS_THREADS when set (a positive number, else the fatal report), otherwise the number
// of processors this process may use. Reads the variable afresh on every call.
[[nodiscard]] auto default_thread_count(const Platform& platform) -> std::uint64_t;
