// Tests that write far more than the harness keeps.
#include <unistd.h>

#include <cstring>
#include <harness/harness.hpp>

namespace {

// Writes `megabytes` MiB of numbered lines through write(2), then the marker line.
void flood(int megabytes) {
    static char block[1 << 20];
    std::memset(block, 'x', sizeof block);
    block[sizeof block - 1] = '\n';
    for (int i = 0; i < megabytes; ++i) {
        const ssize_t written = write(STDOUT_FILENO, block, sizeof block);
        HARNESS_CHECK_EQ(written, static_cast<ssize_t>(sizeof block));
    }
    (void)!write(STDOUT_FILENO, "the last line\n", 14);
}

}  // namespace

HARNESS_TEST("flood::fails_after_64_mib") {
    flood(64);
    harness::fail("flooded");
}

HARNESS_TEST("flood::passes_after_64_mib") {
    flood(64);
}
