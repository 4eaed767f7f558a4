/*
 * Checks the colour and reset sequences that a terminal writer writes to standard output when it
 * is built from a hand-made capability description. writer_for copies a Capabilities set into a
 * CapabilityDescription through set_number and set_string, then passes the description to
 * terminal_writer_for. Each case wraps a single call in an FdCapture of STDOUT_FILENO. It compares
 * the returned written flag and the captured bytes. The default setaf and setab templates wrap
 * their parameter in angle or square brackets, so the output shows which number reached which
 * template.
 */
#include "term/terminal_writer.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fd_capture.hpp"

namespace {

// A capability is left out of the description when its optional is unset. setaf and setab are
// present by default, so a case must assign std::nullopt to remove either one.
struct Capabilities {
    std::optional<std::uint32_t> colors;
    std::optional<std::string_view> setaf = "<%p1%d>";
    std::optional<std::string_view> setab = "[%p1%d]";
    std::optional<std::string_view> sgr0;
    std::optional<std::string_view> sgr;
    std::optional<std::string_view> op;
};

// Each setter is wrapped in EXPECT_TRUE because a refused name would quietly leave the capability
// absent and change what the writer does.
auto writer_for(const Capabilities& caps) -> std::unique_ptr<Destination> {
    CapabilityDescription description;
    if (caps.colors) {
        EXPECT_TRUE(description.set_number("colors", *caps.colors));
    }
    // clang-format off
    const std::pair<std::string_view, std::optional<std::string_view>> strings[] = {
        {"setaf", caps.setaf}, {"setab", caps.setab}, {"sgr0", caps.sgr0}, {"sgr", caps.sgr}, {"op", caps.op}};
    for (const auto& [name, value] : strings) {
        if (value) {
            EXPECT_TRUE(description.set_string(name, *value));
        }
    }
    return terminal_writer_for(std::move(description));
}

// written is the flag the call returns. bytes is the exact output, and it stays empty when nothing
// should be written.
struct ForegroundCase {
    const char* what;
    Capabilities caps;
    unsigned colour;
    bool written;
    std::string_view bytes;
};

// Bright colours fold onto the plain eight only where the terminal has too few colours,
// and a colour at or past the count is never asked for.
TEST(TerminalWriter, SetForegroundFoldsBrightColoursAndRespectsTheCount) {
    // Worked cases: colour 10 on 8 colours folds to 10 - 8 = 2 and gives "<2>". On 16 colours it
    // stays "<10>". On 2 colours, 10 folds to 2, and 2 is not below the count, so nothing is
    // written. Colour 16 lies outside 8 to 15 and is not folded. A missing setab also stops a
    // foreground write.
    const ForegroundCase cases[] = {
        {"green on 8 colours", {.colors = 8}, 2, true, "<2>"},
        {"bright green folds on 8 colours", {.colors = 8}, 10, true, "<2>"},
        {"bright black folds on 8 colours", {.colors = 8}, 8, true, "<0>"},
        {"bright green kept on 16 colours", {.colors = 16}, 10, true, "<10>"},
        {"bright white folds on 15 colours", {.colors = 15}, 15, true, "<7>"},
        {"colour 16 does not fold", {.colors = 8}, 16, false, ""},
        {"count equal to the colour", {.colors = 2}, 2, false, ""},
        {"folded colour still past the count", {.colors = 2}, 10, false, ""},
        {"no colours capability", {}, 2, false, ""},
        {"setab missing", {.colors = 8, .setab = std::nullopt}, 2, false, ""},
        {"setaf missing", {.colors = 8, .setaf = std::nullopt}, 2, false, ""},
        {"setaf empty", {.colors = 8, .setaf = ""}, 2, true, ""},
    };
    // clang-format on
    for (const ForegroundCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto writer = writer_for(c.caps);
        FdCapture out(STDOUT_FILENO);
        // The call must not fail. Its value says whether a sequence was written, which can be true
        // with no bytes when setaf is empty.
        const auto result = writer->set_foreground(c.colour);
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.written);
        EXPECT_EQ(out.finish(), c.bytes);
    }
}

// The first capability present among sgr0, sgr and op is used even when it is empty. The template
// "s%p9%d" expands to "s0", which shows that every sgr parameter, the ninth included, is 0.
TEST(TerminalWriter, ResetTakesSgr0ThenSgrThenOp) {
    const struct {
        const char* what;
        Capabilities caps;
        bool written;
        std::string_view bytes;
    } cases[] = {
        {"sgr0 first", {.sgr0 = "0", .sgr = "s%p9%d", .op = "o"}, true, "0"},
        {"sgr, with every parameter 0", {.sgr = "s%p9%d", .op = "o"}, true, "s0"},
        {"op last", {.op = "o"}, true, "o"},
        {"an empty sgr0 still counts", {.sgr0 = "", .op = "o"}, true, ""},
        {"none of them", {}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto writer = writer_for(c.caps);
        FdCapture out(STDOUT_FILENO);
        const auto result = writer->reset_attributes();
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.written);
        EXPECT_EQ(out.finish(), c.bytes);
    }
}

// Neither template expands, and both report an empty stack. sgr0 is the one tried for the reset
// because it comes first. The empty capture shows that no partial output is written when expansion
// fails.
TEST(TerminalWriter, ExpansionFailureIsInvalidDataAndWritesNothing) {
    auto writer = writer_for({.colors = 8, .setaf = "x%d", .sgr0 = "y%p1%Pz%gA%+"});
    FdCapture out(STDOUT_FILENO);
    const auto colour = writer->set_foreground(2);
    const auto reset = writer->reset_attributes();
    EXPECT_EQ(out.finish(), "");
    ASSERT_FALSE(colour);
    EXPECT_EQ(debug_description(colour.error()),
              "Custom { kind: InvalidData, error: \"stack is empty\" }");
    ASSERT_FALSE(reset);
    EXPECT_EQ(debug_description(reset.error()),
              "Custom { kind: InvalidData, error: \"stack is empty\" }");
}

// An unknown operator byte is named as the character of the same code, and the error's
// debug form escapes that character as any other: 0x80 is the control character U+0080.
TEST(TerminalWriter, UnknownOperatorIsNamedAsACharacterInTheDescription) {
    struct Row {
        std::string_view setaf;
        std::string_view shown;
    };
    constexpr Row kRows[] = {
        {"%\x80", "\\u{80}"},  {"%\x9f", "\\u{9f}"}, {"%\xa0", "\\u{a0}"},
        {"%\xe9", "\xc3\xa9"}, {"%\"", "\\\""},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.shown);
        auto writer = writer_for({.colors = 8, .setaf = row.setaf});
        FdCapture out(STDOUT_FILENO);
        const auto colour = writer->set_foreground(2);
        // A failed expansion writes nothing.
        EXPECT_EQ(out.finish(), "");
        ASSERT_FALSE(colour);
        EXPECT_EQ(debug_description(colour.error()),
                  "Custom { kind: InvalidData, error: \"unrecognized format option " +
                      std::string(row.shown) + "\" }");
    }
}

}  // namespace
