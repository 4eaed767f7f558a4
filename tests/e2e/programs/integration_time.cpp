// Built as integration tests: --ensure-time applies the integration-test time limits.
#include <chrono>
#include <harness/harness.hpp>
#include <thread>

HARNESS_TEST("slow::sleeps_300_ms") {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}
