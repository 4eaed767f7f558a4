#include "base/fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

auto fields(std::string_view text, char delimiter) -> std::vector<std::string> {
    std::vector<std::string> out;
    for (const std::string_view field : split_fields(text, delimiter)) out.emplace_back(field);
    return out;
}

// Empty fields count: a search path's empty entry means the default directory, and a
// terminal's names section of one byte holds one empty name.
TEST(SplitFields, GivesEveryFieldEmptyOnesIncluded) {
    struct Case {
        std::string_view text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"", {""}},
        {":", {"", ""}},
        {"a", {"a"}},
        {"a:b", {"a", "b"}},
        {":a", {"", "a"}},
        {"a:", {"a", ""}},
        {"a::b", {"a", "", "b"}},
        {"/usr/share/terminfo:/etc/terminfo", {"/usr/share/terminfo", "/etc/terminfo"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fields(c.text, ':'), c.expected);
    }
}

TEST(SplitFields, FieldsAreViewsOfTheTextAndTheOtherDelimitersStayInThem) {
    const std::string text = "0::/a:b\n3:cpu,cpuacct:/x\n";
    const std::vector<std::string> lines = fields(text, '\n');
    EXPECT_EQ(lines, (std::vector<std::string>{"0::/a:b", "3:cpu,cpuacct:/x", ""}));
    const auto first = *split_fields(text, '\n').begin();
    EXPECT_EQ(first.data(), text.data());
    // The NUL byte is a delimiter like any other, not an end.
    EXPECT_EQ(fields(std::string_view("a\0b", 3), '\0'), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
