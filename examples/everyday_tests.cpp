// An everyday suite: it passes, and uses every marking and every check.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <harness/harness.hpp>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "numbers.hpp"

HARNESS_TEST("numbers::parse::reads_decimal") {
    HARNESS_CHECK(numbers::parse("42").has_value());
    HARNESS_CHECK_EQ(*numbers::parse("42"), 42);
    HARNESS_CHECK_EQ(*numbers::parse("-7"), -7L);
}

HARNESS_TEST("numbers::parse::refuses_other_text") {
    HARNESS_CHECK(!numbers::parse("").has_value());
    HARNESS_CHECK(!numbers::parse("4x").has_value());
    // "-0" parses to 0, so value_or yields 0 and not the fallback 1; a refusal would give 1 and
    // fail the check.
    HARNESS_CHECK_NE(numbers::parse("-0").value_or(1), 1);
}

HARNESS_TEST("numbers::split::keeps_empty_fields") {
    // The empty field between the two commas is kept, so three fields come back.
    const auto fields = numbers::split("a,,b", ',');
    HARNESS_CHECK_EQ(fields.size(), 3u);
    HARNESS_CHECK_EQ(fields[0], "a");
    HARNESS_CHECK_EQ(fields[1], std::string());
    HARNESS_CHECK_EQ(fields[2], std::string_view("b"));
}

HARNESS_TEST("numbers::sum::orders") {
    HARNESS_CHECK_LT(numbers::sum("1,2"), numbers::sum("1,2,3"));
    HARNESS_CHECK_LE(numbers::sum("1,2"), 3);
    // 10 + -1 is 9, above 8.
    HARNESS_CHECK_GT(numbers::sum("10,-1"), 8);
    HARNESS_CHECK_GE(numbers::sum("0"), 0u);
}

// sum throws std::invalid_argument with "not a number: x" at the second field, and that text is
// what the should_panic marking expects.
HARNESS_TEST("numbers::sum::rejects_words", harness::should_panic("not a number: x")) {
    (void)numbers::sum("1,x");
}

HARNESS_TEST("numbers::sum::fails_on_purpose", harness::should_panic) {
    harness::fail("a failure is what this test expects");
}

HARNESS_TEST("numbers::sum::huge_input", harness::ignored("takes minutes")) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "1,";
    // The text holds 1001 ones, so the sum is 1001.
    HARNESS_CHECK_GT(numbers::sum(text + "1"), 0);
}

HARNESS_TEST("numbers::sum::network_sum", harness::ignored) {
    harness::fail("needs a server");
}

HARNESS_TEST("output::printf_and_cout") {
    std::printf("printed with printf\n");
    std::cout << "printed with std::cout" << std::endl;
    std::fprintf(stderr, "printed on stderr\n");
}

// The worker's printf runs on another thread; join makes the test wait for it.
HARNESS_TEST("output::from_a_thread") {
    std::thread worker([] { std::printf("printed from a second thread\n"); });
    worker.join();
}

HARNESS_TEST("output::from_a_child_process") {
    const pid_t child = fork();
    // Only the child, where fork returned 0, prints and leaves with _exit; the parent waits and
    // checks that it exited normally.
    if (child == 0) {
        std::printf("printed by a child process\n");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    HARNESS_CHECK(WIFEXITED(status));
}

HARNESS_TEST("output::invalid_utf8") {
    // A NUL cannot sit inside printf's format, which ends there, so the NUL and newline go out
    // through fwrite as two counted bytes.
    std::printf("bytes that are not UTF-8: \xff\xfe, and a NUL: ");
    std::fwrite("\0\n", 1, 2, stdout);
}

HARNESS_BENCH("numbers::bench::parse", bench) {
    bench.iter([] { return numbers::parse(harness::black_box(std::string_view("123456"))); });
}

HARNESS_BENCH("numbers::bench::sum", bench) {
    bench.iter([] { return numbers::sum(harness::black_box(std::string_view("1,2,3,4"))); });
}
