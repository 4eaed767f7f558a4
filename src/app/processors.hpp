#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The processors this process may run on: its affinity set (or the online count), limited
// by the control-group CPU quota; at least 1. Found once per process.
[[nodiscard]] auto available_processors() -> std::uint64_t;

// Where the control-group quota is read: the process's list of cgroups, and the root of the
// cgroup file systems. Tests hand in trees of their own.
struct CgroupFiles {
    const char* self_cgroup = "/proc/self/cgroup";
    std::string_view root = "/sys/fs/cgroup";
};

// The CPUs in this process's affinity set; 0 when it cannot be read.
[[nodiscard]] auto affinity_count() -> std::uint64_t;

// The processor count from an affinity count and an online count (each 0 when unknown):
// the affinity set, else the online count, limited by the tightest quota of the process's
// cgroup and its ancestors, v2 (cpu.max) or else v1 (cpu.cfs_quota_us over
// cpu.cfs_period_us); at least 1.
[[nodiscard]] auto processor_count(std::uint64_t affinity, std::uint64_t online,
                                   const CgroupFiles& files) -> std::uint64_t;

// The whole CPUs a cgroup v2 "cpu.max" text allows ("max 100000" gives none).
[[nodiscard]] auto cgroup_v2_cpu_limit(std::string_view cpu_max) -> std::optional<std::uint64_t>;
