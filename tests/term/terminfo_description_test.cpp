#include "term/terminfo_description.hpp"

#include <gtest/gtest.h>

namespace {

// The terminal writer's tests build descriptions by hand; names outside the standard lists
// must be refused rather than stored where no lookup finds them.
TEST(CapabilityDescription, BuildsByStandardNameOnly) {
    CapabilityDescription description;
    EXPECT_FALSE(description.set_boolean("no-such-boolean"));
    EXPECT_FALSE(description.set_number("max_colors", 8));  // a long name, not a capname
    EXPECT_FALSE(description.set_string("colors", "x"));    // a number, not a string
    EXPECT_EQ(description.number("max_colors"), std::nullopt);
    EXPECT_EQ(description.string("colors"), std::nullopt);

    ASSERT_TRUE(description.set_boolean("am"));
    ASSERT_TRUE(description.set_number("colors", 0));
    ASSERT_TRUE(description.set_string("sgr0", ""));
    ASSERT_TRUE(description.set_string("setaf", "first"));
    ASSERT_TRUE(description.set_string("setaf", "second"));
    EXPECT_TRUE(description.boolean("am"));
    EXPECT_FALSE(description.boolean("bw"));
    EXPECT_EQ(description.number("colors"), 0u);
    EXPECT_EQ(description.string("sgr0"), "");
    EXPECT_EQ(description.string("setaf"), "second");
    EXPECT_EQ(description.string("setab"), std::nullopt);
}

}  // namespace
