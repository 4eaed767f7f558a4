// The checks that record and go on, the exception and closeness checks, values of users' own
// types and context scopes, each failing the way its report is documented to show.
#include <cmath>
#include <cstdio>
#include <harness/harness.hpp>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

namespace shop {

struct Price {
    long cents;
    friend auto operator==(const Price& a, const Price& b) -> bool { return a.cents == b.cents; }
};
// Shown in tests through the stream operator the program already has.
inline auto operator<<(std::ostream& out, const Price& price) -> std::ostream& {
    // Cents split into euros and a two-digit remainder, with a "0" padding a remainder below 10:
    // 1250 shows as "12.50 EUR" and 1205 as "12.05 EUR".
    return out << price.cents / 100 << '.' << (price.cents % 100 < 10 ? "0" : "")
               << price.cents % 100 << " EUR";
}

struct Sku {
    int shelf;
    int slot;
    friend auto operator==(const Sku& a, const Sku& b) -> bool {
        return a.shelf == b.shelf && a.slot == b.slot;
    }
};
// Shown through the customisation point, which wins over the stream operator.
inline auto harness_show(const Sku& sku) -> std::string {
    // {3, 14} shows as "shelf 3, slot 14".
    return "shelf " + std::to_string(sku.shelf) + ", slot " + std::to_string(sku.slot);
}
inline auto operator<<(std::ostream& out, const Sku&) -> std::ostream& {
    return out << "never used by a check";
}

enum class Colour { red, green };
inline auto operator<<(std::ostream& out, Colour colour) -> std::ostream& {
    return out << (colour == Colour::red ? "red" : "green");
}

// No text of its own: shown by its bytes.
struct Pair {
    int first;
    int second;
    friend auto operator==(const Pair& a, const Pair& b) -> bool {
        return a.first == b.first && a.second == b.second;
    }
};

struct Broken {
    // No two values are ever equal, so every equality check on this type fails and has to show
    // both sides.
    friend auto operator==(const Broken&, const Broken&) -> bool { return false; }
};
inline auto operator<<(std::ostream& out, const Broken&) -> std::ostream& {
    // Throws before anything is written, so the return is never reached.
    throw std::runtime_error("no text for this one");
    return out;
}

}  // namespace shop

namespace {

// An empty text throws invalid_argument, and two or more characters throw out_of_range. Any other
// single character gives its distance from '0', so "x" gives 72.
auto parse_digit(const std::string& text) -> int {
    if (text.empty()) throw std::invalid_argument("empty");
    if (text.size() > 1) throw std::out_of_range("more than one digit: " + text);
    return text[0] - '0';
}

// parse_digit("4") is 4, so this check fails inside a helper rather than in a test body.
void helper_that_checks() {
    HARNESS_CHECK_EQ(parse_digit("4"), 5);
}

}  // namespace

HARNESS_TEST("recorded::several_in_order") {
    std::printf("before the checks\n");
    HARNESS_EXPECT_EQ(parse_digit("2"), 3);
    std::printf("between the checks\n");
    HARNESS_EXPECT(parse_digit("0") > 0);
    HARNESS_EXPECT_LT(parse_digit("1"), 2);  // holds
    HARNESS_EXPECT_NE(std::string("same"), "same");
    HARNESS_EXPECT_GE(parse_digit("1"), 2u);
    std::printf("after the checks\n");
}

HARNESS_TEST("recorded::then_a_fatal_check") {
    // 9 is not at most 8, which is recorded, and then 1 is not greater than 1.
    HARNESS_EXPECT_LE(parse_digit("9"), 8);
    HARNESS_CHECK_GT(parse_digit("1"), 1);
    std::printf("not reached\n");
}

HARNESS_TEST("recorded::then_an_exception") {
    // After the failed string comparison, the empty text makes parse_digit throw invalid_argument.
    HARNESS_EXPECT_EQ("text", "other text");
    (void)parse_digit("");
}

HARNESS_TEST("recorded::then_a_crash") {
    HARNESS_EXPECT(false);
    // Flushes stdout before the null write ends the process, and volatile keeps that write from
    // being dropped.
    std::fflush(stdout);
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

HARNESS_TEST("recorded::from_a_thread") {
    // The failing check (7 against 6) runs on a thread of the test rather than its own.
    std::thread worker([] { HARNESS_EXPECT_EQ(parse_digit("7"), 6); });
    worker.join();
    std::printf("the thread has ended\n");
}

HARNESS_TEST("recorded::expected_by_should_panic", harness::should_panic("left: 3")) {
    HARNESS_EXPECT_EQ(parse_digit("3"), 4);
}

HARNESS_TEST("exceptions::throws_nothing") {
    HARNESS_CHECK_THROWS(parse_digit("5"));
}

HARNESS_TEST("exceptions::throws_another_type") {
    // "12" throws out_of_range, which is not the type expected.
    HARNESS_CHECK_THROWS_AS(parse_digit("12"), std::invalid_argument);
}

HARNESS_TEST("exceptions::throws_as_but_nothing") {
    HARNESS_CHECK_THROWS_AS(parse_digit("1"), std::out_of_range);
}

HARNESS_TEST("exceptions::nothrow_but_throws") {
    // "34" throws out_of_range.
    HARNESS_CHECK_NOTHROW(parse_digit("34"));
}

HARNESS_TEST("exceptions::recorded_forms") {
    HARNESS_EXPECT_THROWS(parse_digit("5"));
    // An int is not derived from std::exception, so this check fails, and throwing a char fails
    // NOTHROW.
    HARNESS_EXPECT_THROWS_AS(throw 42, std::exception);
    HARNESS_EXPECT_NOTHROW(throw 'x');
    HARNESS_EXPECT_THROWS_AS(parse_digit(""), std::logic_error);  // holds: a base class
    std::printf("every check ran\n");
}

HARNESS_TEST("exceptions::failed_check_inside_is_no_exception") {
    HARNESS_CHECK_THROWS(helper_that_checks());
    std::printf("not reached\n");
}

HARNESS_TEST("numbers::near_fails") {
    // 0.1 + 0.2 differs from 0.3 by about 5.5e-17, more than 1e-17. 100 and 103 differ by 3, more
    // than 2.
    HARNESS_EXPECT_NEAR(0.1 + 0.2, 0.3, 1e-17);
    HARNESS_EXPECT_NEAR(100, 103, 2);
    HARNESS_EXPECT_NEAR(std::nan(""), std::nan(""), 1.0);
    HARNESS_EXPECT_NEAR(std::numeric_limits<double>::infinity(), 1e308, 1e308);
    HARNESS_EXPECT_NEAR(1.0f, 1.0, -0.5);
    // max minus minus max overflows to infinity, so no finite tolerance covers it.
    HARNESS_CHECK_NEAR(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                       1e308);
}

HARNESS_TEST("values::shown_by_operator_stream") {
    HARNESS_EXPECT_EQ((shop::Price{1250}), (shop::Price{1205}));
    HARNESS_EXPECT_EQ(shop::Colour::red, shop::Colour::green);
}

HARNESS_TEST("values::shown_by_harness_show") {
    HARNESS_EXPECT_EQ((shop::Sku{3, 14}), (shop::Sku{3, 41}));
}

HARNESS_TEST("values::shown_by_bytes") {
    HARNESS_EXPECT_EQ((shop::Pair{1, 2}), (shop::Pair{2, 1}));
}

HARNESS_TEST("values::printer_that_throws") {
    HARNESS_EXPECT_EQ(shop::Broken{}, shop::Broken{});
    std::printf("the failure was still recorded\n");
}

HARNESS_TEST("context::in_failures") {
    HARNESS_CONTEXT("basket ", 7);
    // "1" gives 1 and holds. "2" gives 2 and fails, and "x" gives 72 and fails, each under both
    // context scopes.
    for (const std::string text : {"1", "2", "x"}) {
        HARNESS_CONTEXT("parsing \"", text, "\" as ", shop::Sku{1, 2});
        HARNESS_EXPECT_LT(parse_digit(text), 2);
    }
    // Fails after the loop, still under the "basket 7" scope.
    harness::fail("the basket is incomplete");
}
