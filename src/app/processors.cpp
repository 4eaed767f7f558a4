#include "app/processors.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "base/fields.hpp"
#include "base/small_file.hpp"

namespace {

// The cgroup and cpu files hold a line or a few; nothing longer is looked at.
constexpr std::size_t kLargestControlFile = 4096;

// A /proc or /sys file whole; empty when it cannot be read, which every caller takes as
// "no limit here".
auto file_text(const std::string& path) -> std::string {
    auto text = read_small_file(path.c_str(), kLargestControlFile);
    return text ? std::move(*text) : std::string();
}

auto trim_line_end(std::string_view text) -> std::string_view {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

// A count in a cgroup control file as the kernel writes it: decimal digits only, fitting in
// 64 bits. Anything else gives none, the "max" of cpu.max and the -1 of cpu.cfs_quota_us
// (no limit) included; the command line's rules (a leading '+') do not apply to these files.
auto cgroup_number(std::string_view text) -> std::optional<std::uint64_t> {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Only digits go this far: from_chars takes no sign or blank for an unsigned value.
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// This process's cgroup paths: the unified (v2) hierarchy's, and the v1 hierarchy that
// holds the cpu controller; empty where the process has none.
struct CgroupPaths {
    std::string unified;
    std::string cpu_controller;
};

auto cgroup_paths(const char* self_cgroup) -> CgroupPaths {
    CgroupPaths paths;
    const std::string lines = file_text(self_cgroup);
    for (const std::string_view line : split_fields(lines, '\n')) {
        // hierarchy-id:controller,controller:/path
        const auto first = line.find(':');
        const auto second = line.find(':', first == std::string_view::npos ? 0 : first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (line.starts_with("0::")) paths.unified = path;
        for (const std::string_view controller : split_fields(controllers, ',')) {
            if (controller == "cpu") paths.cpu_controller = path;
        }
    }
    return paths;
}

// Applies `limit_in` to the cgroup directory at `relative` under `root` and to each of its
// ancestors, and keeps the tightest limit found: a parent's quota binds its children too.
template <typename LimitIn>
auto tightest_limit(std::string_view root, std::string_view relative, LimitIn limit_in)
    -> std::optional<std::uint64_t> {
    std::optional<std::uint64_t> limit;
    for (;;) {
        const std::string dir = std::string(root) + std::string(relative == "/" ? "" : relative);
        if (auto here = limit_in(dir)) limit = limit ? std::min(*limit, *here) : *here;
        const auto slash = relative.rfind('/');
        if (relative.size() <= 1 || slash == std::string_view::npos) break;
        relative = relative.substr(0, slash);
    }
    return limit;
}

auto v1_limit(const std::string& dir) -> std::optional<std::uint64_t> {
    const auto quota = cgroup_number(trim_line_end(file_text(dir + "/cpu.cfs_quota_us")));
    const auto period = cgroup_number(trim_line_end(file_text(dir + "/cpu.cfs_period_us")));
    if (!quota || !period || *period == 0) return std::nullopt;
    return std::max<std::uint64_t>(*quota / *period, 1);
}

auto cgroup_cpu_limit(const CgroupFiles& files) -> std::optional<std::uint64_t> {
    const CgroupPaths paths = cgroup_paths(files.self_cgroup);
    if (!paths.unified.empty()) {
        auto limit = tightest_limit(files.root, paths.unified, [](const std::string& dir) {
            return cgroup_v2_cpu_limit(file_text(dir + "/cpu.max"));
        });
        if (limit) return limit;
    }
    if (paths.cpu_controller.empty()) return std::nullopt;
    for (std::string_view mount : {"/cpu,cpuacct", "/cpu"}) {
        const std::string root = std::string(files.root) + std::string(mount);
        if (auto limit = tightest_limit(root, paths.cpu_controller, v1_limit)) return limit;
    }
    return std::nullopt;
}

}  // namespace

auto cgroup_v2_cpu_limit(std::string_view cpu_max) -> std::optional<std::uint64_t> {
    cpu_max = trim_line_end(cpu_max);
    const auto space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = cgroup_number(cpu_max.substr(0, space));
    const auto period = cgroup_number(cpu_max.substr(space + 1));
    if (!quota || !period || *period == 0) return std::nullopt;
    return std::max<std::uint64_t>(*quota / *period, 1);
}

auto affinity_count() -> std::uint64_t {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    return static_cast<std::uint64_t>(CPU_COUNT(&set));
}

auto processor_count(std::uint64_t affinity, std::uint64_t online, const CgroupFiles& files)
    -> std::uint64_t {
    const std::uint64_t cpus = affinity != 0 ? affinity : online;
    if (cpus == 0) return 1;
    if (auto limit = cgroup_cpu_limit(files))
        return std::max<std::uint64_t>(std::min(cpus, *limit), 1);
    return cpus;
}

auto available_processors() -> std::uint64_t {
    // The figure does not change during a run; the thread-count variable is read afresh,
    // this not.
    static const std::uint64_t count = [] {
        const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
        return processor_count(affinity_count(),
                               online > 0 ? static_cast<std::uint64_t>(online) : 0, CgroupFiles{});
    }();
    return count;
}
