#include "base/fill.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Each call compiles only because its template has as many holes as it has arguments.
// Arguments go in verbatim: text in them that looks like a hole is never filled again.
TEST(Fill, ReplacesEachHoleInOrderWithItsArgumentVerbatim) {
    EXPECT_EQ(fill("{}", {""}), "");
    EXPECT_EQ(fill("{}{}", {"a", "b"}), "ab");
    EXPECT_EQ(fill("x {} y {} z", {"1", "22"}), "x 1 y 22 z");
    EXPECT_EQ(fill("{} and {}", {"{}", "b"}), "{} and b");
    EXPECT_EQ(fill("<{}>", {std::string(300, 'x')}), "<" + std::string(300, 'x') + ">");
    // Braces that do not form "{}" are text; the first "{}" from the left is the hole.
    EXPECT_EQ(fill("{ {} }", {"a"}), "{ a }");
    EXPECT_EQ(fill("{{}}", {"a"}), "{a}");
    EXPECT_EQ(fill("{}}{", {"a"}), "a}{");
}

}  // namespace
