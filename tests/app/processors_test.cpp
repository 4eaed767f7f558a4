#include "app/processors.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace {

TEST(ThreadCount, CgroupQuota) {
    struct Row {
        const char* cpu_max;
        std::optional<std::uint64_t> limit;
    };
    const Row rows[] = {
        {"max 100000\n", std::nullopt}, {"200000 100000\n", 2}, {"150000 100000", 1},
        {"50000 100000\n", 1},          {"", std::nullopt},      {"100000 0\n", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cpu_max);
        EXPECT_EQ(cgroup_v2_cpu_limit(row.cpu_max), row.limit);
    }
    EXPECT_GE(available_processors(), 1U);
}

}  // namespace
