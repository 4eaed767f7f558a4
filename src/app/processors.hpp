#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The processors this process may run on: its affinity set (or the online count), limited
// by the control-group CPU quota; at least 1.
[[nodiscard]] auto available_processors() -> std::uint64_t;

// The whole CPUs a cgroup v2 "cpu.max" text allows ("max 100000" gives none).
[[nodiscard]] auto cgroup_v2_cpu_limit(std::string_view cpu_max) -> std::optional<std::uint64_t>;
