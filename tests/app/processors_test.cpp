#include "app/processors.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <cstdint>
#include <optional>
#include <string>

#include "temp_dir.hpp"

namespace {

TEST(ThreadCount, CgroupQuota) {
    struct Row {
        const char* cpu_max;
        std::optional<std::uint64_t> limit;
    };
    const Row rows[] = {
        {"max 100000\n", std::nullopt},
        {"200000 100000\n", 2},
        {"150000 100000", 1},
        {"50000 100000\n", 1},
        {"", std::nullopt},
        {"100000 0\n", std::nullopt},
        {"garbage", std::nullopt},
        // The kernel writes bare digits; the command line's leading '+' is not one of them.
        {"+100000 100000\n", std::nullopt},
        {"100000 +100000\n", std::nullopt},
        {"-100000 100000\n", std::nullopt},
        {"18446744073709551616 1\n", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cpu_max);
        EXPECT_EQ(cgroup_v2_cpu_limit(row.cpu_max), row.limit);
    }
    EXPECT_GE(available_processors(), 1U);
}

// A cgroup tree of the test's own: the process's cgroup list and the files under the root.
class CgroupTree {
public:
    void write(const std::string& relative, const std::string& text) const {
        dir_.write(relative, text);
    }
    void set_self(const std::string& text) const { write("self-cgroup", text); }
    [[nodiscard]] auto files() const -> CgroupFiles { return {self_cgroup_.c_str(), fs_}; }

private:
    TempDir dir_;
    std::string self_cgroup_ = dir_.path("self-cgroup");
    std::string fs_ = dir_.path("fs");
};

auto count(const CgroupTree& tree, std::uint64_t affinity = 8, std::uint64_t online = 16)
    -> std::uint64_t {
    const CgroupFiles files = tree.files();
    return processor_count(affinity, online, files);
}

TEST(ThreadCount, AffinityElseOnlineCountElseOne) {
    const CgroupTree tree;
    EXPECT_EQ(count(tree, 3, 16), 3U);
    EXPECT_EQ(count(tree, 0, 16), 16U);
    EXPECT_EQ(count(tree, 0, 0), 1U);
}

// v2: the process's own cgroup and each ancestor up to the root; the tightest quota wins,
// "max" is no limit, and a quota below one CPU still leaves one.
TEST(ThreadCount, CgroupV2QuotaAtTheCgroupAndItsAncestors) {
    struct Row {
        const char* where;
        const char* cpu_max;
        std::uint64_t expected;
    };
    const Row rows[] = {
        {"fs/a/b/cpu.max", "200000 100000\n", 2},   {"fs/a/cpu.max", "300000 100000\n", 3},
        {"fs/cpu.max", "100000 100000\n", 1},       {"fs/a/b/cpu.max", "max 100000\n", 8},
        {"fs/a/b/cpu.max", "50000 100000\n", 1},    {"fs/a/cpu.max", "1200000 100000\n", 8},
        {"fs/other/cpu.max", "100000 100000\n", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.where) + " " + row.cpu_max);
        const CgroupTree tree;
        tree.set_self("0::/a/b\n");
        tree.write(row.where, row.cpu_max);
        EXPECT_EQ(count(tree), row.expected);
    }
    const CgroupTree nested;
    nested.set_self("0::/a/b\n");
    nested.write("fs/a/b/cpu.max", "600000 100000\n");
    nested.write("fs/a/cpu.max", "200000 100000\n");
    EXPECT_EQ(count(nested), 2U);
}

// v1: the hierarchy that names the cpu controller, mounted as cpu,cpuacct or cpu; a quota of
// -1 is no limit, and so is anything but digits.
TEST(ThreadCount, CgroupV1QuotaOfTheCpuController) {
    struct Row {
        const char* self;
        const char* directory;
        const char* quota;
        std::uint64_t expected;
    };
    const Row rows[] = {
        {"4:memory:/x\n3:cpu,cpuacct:/a/b\n", "fs/cpu,cpuacct/a/b", "300000", 3},
        {"3:cpuacct,cpu:/a/b\n", "fs/cpu,cpuacct/a", "200000", 2},
        {"3:cpu:/a\n", "fs/cpu/a", "100000", 1},
        {"3:cpu,cpuacct:/a\n", "fs/cpu,cpuacct", "200000", 2},
        {"3:cpu,cpuacct:/a\n", "fs/cpu,cpuacct/a", "-1", 8},
        {"3:cpu,cpuacct:/a\n", "fs/cpu,cpuacct/a", "+200000", 8},
        {"3:cpuset:/a\n", "fs/cpu,cpuacct/a", "100000", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.self) + row.directory);
        const CgroupTree tree;
        tree.set_self(row.self);
        tree.write(std::string(row.directory) + "/cpu.cfs_quota_us", std::string(row.quota) + "\n");
        tree.write(std::string(row.directory) + "/cpu.cfs_period_us", "100000\n");
        EXPECT_EQ(count(tree), row.expected);
    }
}

// The affinity set is this thread's: narrowed to one CPU, it counts one.
TEST(ThreadCount, CountsTheAffinitySet) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(affinity_count(), static_cast<std::uint64_t>(CPU_COUNT(&saved)));
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(affinity_count(), 1U);
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
