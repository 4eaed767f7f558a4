/*
 * Checks parse_number against a table. An optional single plus followed by ASCII decimal digits
 * reads as a 64-bit unsigned value. Anything else yields one of three error messages, and the
 * earliest problem from the left decides which one.
 */
#include "cli/number.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The texts below are compared with error() exactly, so any change to the parser's wording fails
// every error case.
constexpr std::string_view kEmpty = "cannot parse integer from empty string";
constexpr std::string_view kInvalid = "invalid digit found in string";
constexpr std::string_view kTooLarge = "number too large to fit in target type";

struct NumberCase {
    std::string_view text;
    std::uint64_t value;
    std::string_view error;  // empty when the text reads as `value`
};

// "18446744073709551616" is one above kMax. Leading zeros never count toward the limit. "-0" is
// refused even though its value would be zero.
constexpr auto kNumberCases = std::to_array<NumberCase>({
    {"0", 0, ""},
    {"00", 0, ""},
    {"+0", 0, ""},
    {"4", 4, ""},
    {"+4", 4, ""},
    {"1234567890", 1234567890, ""},
    {"18446744073709551615", kMax, ""},
    {"+18446744073709551615", kMax, ""},
    {"000000000000000000000000018446744073709551615", kMax, ""},
    {"", 0, kEmpty},
    {"+", 0, kInvalid},
    {"-", 0, kInvalid},
    {"-1", 0, kInvalid},
    {"-0", 0, kInvalid},
    {"++1", 0, kInvalid},
    {"+-1", 0, kInvalid},
    {" 4", 0, kInvalid},
    {"4 ", 0, kInvalid},
    {"1a", 0, kInvalid},
    {"0x10", 0, kInvalid},
    {"1_000", 0, kInvalid},
    {"\xEF\xBC\x91", 0, kInvalid},  // a full-width digit one
    {"18446744073709551616", 0, kTooLarge},
    {"18446744073709551620", 0, kTooLarge},
    {"99999999999999999999", 0, kTooLarge},
    {"184467440737095516150", 0, kTooLarge},
    // The first problem from the left decides.
    {"99999999999999999999a", 0, kTooLarge},
    {"1a99999999999999999999", 0, kInvalid},
    {"+99999999999999999999-", 0, kTooLarge},
});

TEST(NumberRule, ReadsAnOptionalPlusAndDigitsOnly) {
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(std::string(c.text));
        const auto number = parse_number(c.text);
        if (c.error.empty()) {
            // ASSERT guards the dereference and error() below; a failure here ends the whole loop,
            // not just this case.
            ASSERT_TRUE(number);
            EXPECT_EQ(*number, c.value);
        } else {
            ASSERT_FALSE(number);
            EXPECT_EQ(number.error(), c.error);
        }
    }
}

}  // namespace
