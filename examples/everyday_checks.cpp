// The checks beyond the first ones: checks that record a failure and go on, exception and
// closeness checks, values of the program's own types, and context scopes.
#include <harness/harness.hpp>
#include <ostream>
#include <stdexcept>
#include <string>

#include "numbers.hpp"

namespace ledger {

// A type the program already prints: failed checks show it the same way.
struct Money {
    long cents;
    friend auto operator==(Money a, Money b) -> bool { return a.cents == b.cents; }
    friend auto operator<(Money a, Money b) -> bool { return a.cents < b.cents; }
};
inline auto operator<<(std::ostream& out, Money money) -> std::ostream& {
    return out << money.cents / 100 << '.' << (money.cents % 100 < 10 ? "0" : "")
               << money.cents % 100;
}

// A type shown in tests through harness_show, found beside it.
struct Cell {
    int row;
    int column;
    friend auto operator==(Cell a, Cell b) -> bool {
        return a.row == b.row && a.column == b.column;
    }
};
inline auto harness_show(Cell cell) -> std::string {
    std::string text = "R";
    return text.append(std::to_string(cell.row)).append("C").append(std::to_string(cell.column));
}

inline auto total(std::string_view cents) -> Money {
    return {numbers::sum(cents)};
}

}  // namespace ledger

HARNESS_TEST("checks::recorded::go_on") {
    // Every one of these runs, whatever the one before found.
    HARNESS_EXPECT(numbers::parse("12").has_value());
    HARNESS_EXPECT_EQ(numbers::sum("1,2"), 3);
    HARNESS_EXPECT_NE(numbers::sum("1,2"), 4);
    HARNESS_EXPECT_LT(numbers::sum("1"), 2);
    HARNESS_EXPECT_LE(numbers::sum("2"), 2);
    HARNESS_EXPECT_GT(numbers::sum("3"), 2);
    HARNESS_EXPECT_GE(numbers::sum("3"), 3u);
}

HARNESS_TEST("checks::exceptions") {
    HARNESS_CHECK_THROWS(numbers::sum("1,x"));
    HARNESS_CHECK_THROWS_AS(numbers::sum("x"), std::invalid_argument);
    HARNESS_CHECK_THROWS_AS(numbers::sum("x"), std::logic_error);  // a base class
    HARNESS_CHECK_NOTHROW(numbers::sum("1,2"));
    HARNESS_EXPECT_THROWS(numbers::split("a", ',').at(1));
    HARNESS_EXPECT_THROWS_AS(numbers::split("a", ',').at(1), std::out_of_range);
    HARNESS_EXPECT_NOTHROW(numbers::split("a,b", ',').at(1));
}

HARNESS_TEST("checks::near") {
    HARNESS_CHECK_NEAR(numbers::sum("1,2") / 2.0, 1.5, 0.0);
    HARNESS_CHECK_NEAR(0.1 + 0.2, 0.3, 1e-15);
    HARNESS_EXPECT_NEAR(numbers::sum("100"), 99.5, 0.5);  // a whole number and a double
}

HARNESS_TEST("checks::own_types") {
    HARNESS_CHECK_EQ(ledger::total("150,250"), (ledger::Money{400}));
    HARNESS_CHECK_LT(ledger::total("1"), ledger::total("2"));
    HARNESS_EXPECT_EQ((ledger::Cell{1, 2}), (ledger::Cell{1, 2}));
}

HARNESS_TEST("checks::context::names_the_case") {
    const char* rows[] = {"1,2", "10,20", "-1,1"};
    for (int row = 0; row < 3; ++row) {
        HARNESS_CONTEXT("row ", row, ": ", rows[row]);
        HARNESS_EXPECT_EQ(numbers::sum(rows[row]) % 3, 0);
    }
}

// The report of a recorded failure, with its context, is in this test's output: shown with
// --show-output, and what the should-panic marking matches.
HARNESS_TEST("checks::context::in_a_recorded_failure",
             harness::should_panic("context: sheet \"prices\", cell R2C3")) {
    HARNESS_CONTEXT("sheet \"prices\", cell ", ledger::Cell{2, 3});
    HARNESS_EXPECT_EQ(ledger::total("199"), (ledger::Money{200}));
}
