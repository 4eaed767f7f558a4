/*
 * Checks that number_text writes signed and unsigned integers in bases 2, 8, 10 and 16 with no
 * prefix or padding, and that decimal writes the extremes of the 64-bit types.
 */
#include "base/number_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

TEST(NumberText, WritesEachBaseWithoutPrefixOrPadding) {
    EXPECT_EQ(number_text(0), "0");
    EXPECT_EQ(number_text(-42), "-42");
    // 0432 is an octal literal, so base 8 gives back its own digits; digits above 9 come out
    // lowercase, as 10ffff shows.
    EXPECT_EQ(number_text(std::uint16_t{0432}, 8), "432");
    EXPECT_EQ(number_text(std::uint16_t{0xFFFF}, 8), "177777");
    EXPECT_EQ(number_text(std::uint32_t{0x10FFFF}, 16), "10ffff");
    EXPECT_EQ(number_text(std::uint32_t{0x78}, 16), "78");
    EXPECT_EQ(decimal(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(decimal(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

// The longest texts there are: every binary digit of the widest types, with a sign.
TEST(NumberText, HasRoomForTheLongestText) {
    EXPECT_EQ(number_text(std::numeric_limits<std::uint64_t>::max(), 2), std::string(64, '1'));
    // 64 binary digits plus the sign make 65 characters; for the int8 minimum the magnitude 128 is
    // written even though it does not fit in int8.
    EXPECT_EQ(number_text(std::numeric_limits<std::int64_t>::min(), 2),
              "-1" + std::string(63, '0'));
    EXPECT_EQ(number_text(std::numeric_limits<std::int8_t>::min(), 2), "-10000000");
}

}  // namespace
