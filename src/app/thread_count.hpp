#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/environment.hpp"

inline constexpr std::string_view kThreadsVariable = "HARNESS_THREADS";

// HARNESS_THREADS when set (a positive number, else the fatal report), otherwise the number
// of processors this process may use. Reads the variable afresh on every call.
[[nodiscard]] auto default_thread_count(const Environment& env) -> std::uint64_t;

// The processors this process may run on: its affinity set (or the online count), limited
// by the control-group CPU quota; at least 1.
[[nodiscard]] auto available_processors() -> std::uint64_t;

// The whole CPUs a cgroup v2 "cpu.max" text allows ("max 100000" gives none).
[[nodiscard]] auto cgroup_v2_cpu_limit(std::string_view cpu_max) -> std::optional<std::uint64_t>;
