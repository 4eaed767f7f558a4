#include "app/thread_count.hpp"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "base/fatal.hpp"
#include "cli/number.hpp"

namespace {

// Reads a small /proc or /sys file whole; empty when it cannot be read.
auto read_small_file(const std::string& path) -> std::string {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text(4096, '\0');
    std::size_t size = 0;
    while (size < text.size()) {
        const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
        if (got <= 0) break;
        size += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(size);
    return text;
}

auto trim_line_end(std::string_view text) -> std::string_view {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    return text;
}

// The v2 cgroup path of this process ("0::/path"), or empty when it has none.
auto cgroup_v2_path() -> std::string {
    const std::string lines = read_small_file("/proc/self/cgroup");
    std::string_view rest(lines);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (line.starts_with("0::")) return std::string(line.substr(3));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

// The tightest quota of the process's cgroup and its ancestors.
auto cgroup_cpu_limit() -> std::optional<std::uint64_t> {
    const std::string path = cgroup_v2_path();
    if (path.empty()) {
        // Version 1: the quota lives in the cpu controller's own hierarchy.
        const auto quota = parse_number(trim_line_end(read_small_file("/sys/fs/cgroup/cpu/cpu.cfs_quota_us")));
        const auto period = parse_number(trim_line_end(read_small_file("/sys/fs/cgroup/cpu/cpu.cfs_period_us")));
        if (quota && period && *period > 0) return std::max<std::uint64_t>(*quota / *period, 1);
        return std::nullopt;
    }
    std::optional<std::uint64_t> limit;
    std::string_view relative = path;
    for (;;) {
        const std::string dir = "/sys/fs/cgroup" + std::string(relative == "/" ? "" : relative);
        if (auto here = cgroup_v2_cpu_limit(read_small_file(dir + "/cpu.max"))) {
            limit = limit ? std::min(*limit, *here) : *here;
        }
        const auto slash = relative.rfind('/');
        if (relative.size() <= 1 || slash == std::string_view::npos) break;
        relative = relative.substr(0, slash);
    }
    return limit;
}

}  // namespace

auto cgroup_v2_cpu_limit(std::string_view cpu_max) -> std::optional<std::uint64_t> {
    cpu_max = trim_line_end(cpu_max);
    const auto space = cpu_max.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const auto quota = parse_number(cpu_max.substr(0, space));
    const auto period = parse_number(cpu_max.substr(space + 1));
    if (!quota || !period || *period == 0) return std::nullopt;
    return std::max<std::uint64_t>(*quota / *period, 1);
}

auto available_processors() -> std::uint64_t {
    // The figure does not change during a run; the variable is read afresh, the rest not.
    static const std::uint64_t count = [] {
        std::uint64_t cpus = 0;
        cpu_set_t set;
        if (::sched_getaffinity(0, sizeof set, &set) == 0) cpus = static_cast<std::uint64_t>(CPU_COUNT(&set));
        if (cpus == 0) {
            const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
            if (online > 0) cpus = static_cast<std::uint64_t>(online);
        }
        if (cpus == 0) return std::uint64_t{1};
        if (auto limit = cgroup_cpu_limit()) cpus = std::min(cpus, *limit);
        return std::max<std::uint64_t>(cpus, 1);
    }();
    return count;
}

auto default_thread_count(const Environment& env) -> std::uint64_t {
    if (auto value = env.text(kThreadsVariable)) {
        if (auto count = parse_number(*value); count && *count >= 1) return *count;
        fatal(std::string(kThreadsVariable) + " is `" + std::string(*value) +
              "`, should be a positive integer.");
    }
    return available_processors();
}
