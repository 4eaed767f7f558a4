#pragma once

#include <cstdint>

#include "app/platform.hpp"

// The thread-count variable when set (a positive number, else the fatal report), otherwise
// the number of processors this process may use. Reads the variable afresh on every call.
[[nodiscard]] auto default_thread_count(const Platform& platform) -> std::uint64_t;
