#include "term/terminfo_description.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "term/capability_names.hpp"

namespace {

using namespace std::string_view_literals;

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

// Lookups go through a search of the names in sorted order; each must land on its own row.
TEST(CapabilityNames, FindsEveryStandardNameAtItsPosition) {
    for (std::size_t i = 0; i < kBooleanNames.size(); ++i) {
        EXPECT_EQ(boolean_position(kBooleanNames[i]), i) << kBooleanNames[i];
    }
    for (std::size_t i = 0; i < kNumberNames.size(); ++i) {
        EXPECT_EQ(number_position(kNumberNames[i]), i) << kNumberNames[i];
    }
    for (std::size_t i = 0; i < kStringNames.size(); ++i) {
        EXPECT_EQ(string_position(kStringNames[i]), i) << kStringNames[i];
    }
    for (const std::string_view name : {""sv, "a"sv, "zzzz"sv, "colors "sv, "setaf\0"sv}) {
        EXPECT_EQ(string_position(name), std::nullopt) << name;
    }
}

}  // namespace
