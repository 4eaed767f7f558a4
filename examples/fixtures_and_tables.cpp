// Set-up shared by several tests (fixtures) and one body over a table of cases.
#include <cstdio>
#include <harness/harness.hpp>
#include <string>
#include <vector>

#include "numbers.hpp"

// A fixture: every test of it gets one of its own, made before the test's body and destroyed
// after it, whether the body passes or a check stops it.
class Ledger {
protected:
    Ledger() : fields_{"1", "2", "3"} { std::printf("ledger opened\n"); }
    ~Ledger() { std::printf("ledger closed with %zu fields\n", fields_.size()); }

    auto text() const -> std::string {
        std::string joined;
        for (const std::string& field : fields_) joined += (joined.empty() ? "" : ",") + field;
        return joined;
    }

    std::vector<std::string> fields_;
};

HARNESS_TEST_F(Ledger, "fixtures::ledger::starts_with_three_fields") {
    HARNESS_CHECK_EQ(fields_.size(), 3u);
    HARNESS_CHECK_EQ(numbers::sum(text()), 6);
}

// Changes made by one test are gone by the next: each has a fresh ledger.
HARNESS_TEST_F(Ledger, "fixtures::ledger::grows_by_a_field") {
    fields_.push_back("4");
    HARNESS_CHECK_EQ(numbers::sum(text()), 10);
}

HARNESS_TEST_F(Ledger, "fixtures::ledger::splits_back_into_its_fields") {
    HARNESS_CHECK_EQ(numbers::split(text(), ',').size(), fields_.size());
    HARNESS_CHECK_EQ(numbers::split(text(), ',')[2], fields_[2]);
}

// A table of cases: each is an entry of its own, "tables::parse::<label>", listed, selected and
// reported like any test.
struct Decimal {
    const char* text;
    long value;
};
inline constexpr harness::Case<Decimal> kDecimals[] = {
    {"zero", {"0", 0}},
    {"negative", {"-7", -7}},
    {"beyond_32_bits", {"9000000000", 9000000000}},
};

HARNESS_TEST_TABLE("tables::parse", kDecimals, decimal) {
    HARNESS_CHECK_EQ(numbers::parse(decimal.text).value_or(-1), decimal.value);
}

// A marking applies to every case of the table.
inline constexpr harness::Case<const char*> kNotNumbers[] = {
    {"word", "1,x"},
    {"empty_field", "1,,2"},
};

HARNESS_TEST_TABLE("tables::sum_refuses", kNotNumbers, text,
                   harness::should_panic("not a number")) {
    (void)numbers::sum(text);
}
