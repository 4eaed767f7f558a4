// Built with ThreadSanitizer and run in worker processes: tests that start threads, fork, crash
// and race. Only the race is a failure of the sanitizer's; the workers forked from the harness
// start threads of their own without complaint.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <harness/harness.hpp>
#include <mutex>
#include <thread>
#include <vector>

namespace {

int g_unguarded;

void count_with_threads(int threads) {
    std::mutex guard;
    int total = 0;
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&] {
            for (int n = 0; n < 100; ++n) {
                const std::lock_guard lock(guard);
                ++total;
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    HARNESS_CHECK_EQ(total, threads * 100);
}

}  // namespace

HARNESS_TEST("race::unguarded_counter") {
    std::thread first([] {
        for (int n = 0; n < 1000; ++n) ++g_unguarded;
    });
    std::thread second([] {
        for (int n = 0; n < 1000; ++n) ++g_unguarded;
    });
    first.join();
    second.join();
}

HARNESS_TEST("threads::two") {
    count_with_threads(2);
}
HARNESS_TEST("threads::four") {
    count_with_threads(4);
}
HARNESS_TEST("threads::eight") {
    count_with_threads(8);
}

HARNESS_TEST("threads::atomic_flag") {
    std::atomic<bool> done{false};
    std::thread setter([&] { done.store(true); });
    setter.join();
    HARNESS_CHECK(done.load());
}

HARNESS_TEST("processes::child_exits") {
    const pid_t child = fork();
    if (child == 0) _exit(7);
    int status = 0;
    HARNESS_CHECK_EQ(waitpid(child, &status, 0), child);
    HARNESS_CHECK_EQ(WEXITSTATUS(status), 7);
}

HARNESS_TEST("processes::worker_crashes") {
    std::raise(SIGKILL);
}

HARNESS_TEST("threads::after_the_crash") {
    count_with_threads(3);
}
