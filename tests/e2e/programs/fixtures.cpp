// Fixture tests that pass, fail a check, throw and fail on purpose: each fixture is made before
// its test's body and destroyed after it, however the body ended.
#include <cstdio>
#include <harness/harness.hpp>
#include <stdexcept>

struct Noisy {
    Noisy() { std::printf("set up\n"); }
    ~Noisy() { std::printf("torn down\n"); }
    int answer = 42;
};

HARNESS_TEST_F(Noisy, "fixture::passes") {
    std::printf("body\n");
    HARNESS_CHECK_EQ(answer, 42);
}

HARNESS_TEST_F(Noisy, "fixture::check_fails") {
    std::printf("body\n");
    HARNESS_CHECK_EQ(answer, 41);
    std::printf("not reached\n");
}

HARNESS_TEST_F(Noisy, "fixture::throws") {
    std::printf("body\n");
    throw std::runtime_error("thrown by the body");
}

HARNESS_TEST_F(Noisy, "fixture::fails_on_purpose", harness::should_panic("on purpose")) {
    std::printf("body\n");
    harness::fail("on purpose");
}
