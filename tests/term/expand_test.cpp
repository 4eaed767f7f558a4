/*
 * Table tests for expand_capability, which runs a terminfo-style parameter string over int32
 * parameters and a caller's Variables and gives either the output bytes or an error text. Each
 * Case holds a program, up to ten parameters and the expected bytes or error. expect_output and
 * expect_error run every case with a fresh Variables and compare through debug_text, so control
 * bytes show in failures. The last tests check that Variables persist across calls, that stack and
 * nesting depth grow with the string, and that the whole expansion is capped.
 */
#include "term/expand.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/debug_text.hpp"

namespace {

using namespace std::literals;

// The two ends of the int32 range, for the rows that check wrap-around and the unsigned width of
// %o and %x output.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// count, not the array size, says how many parameters are passed, so args() gives an empty span
// rather than ten zeros.
struct Params {
    std::array<std::int32_t, 10> values{};
    std::size_t count = 0;
};

// Casts each value to int32 and records how many there are: args(3, 4) gives values {3, 4, 0, ...}
// with count 2, and more than ten values do not compile.
template <typename... T>
constexpr auto args(T... values) -> Params {
    return Params{{static_cast<std::int32_t>(values)...}, sizeof...(values)};
}

struct Case {
    std::string_view program;
    Params params;
    std::string_view expected;  // the output bytes, or the error text
};

// Only the first count parameters reach expand_capability; the rows below expect a parameter
// beyond them, as in %p1%d with args(), to read as 0.
auto expand(const Case& c) -> std::expected<std::string, std::string> {
    Variables variables;
    return expand_capability(c.program, std::span(c.params.values.data(), c.params.count),
                             variables);
}

auto trace(const Case& c) -> std::string {
    std::string text = debug_text(c.program) + " with";
    for (std::size_t i = 0; i < c.params.count; ++i)
        text += " " + std::to_string(c.params.values[i]);
    return text;
}

void expect_output(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        const auto result = expand(c);
        // ASSERT leaves the function, so a case that fails to expand stops the rest of its table.
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(debug_text(*result), debug_text(c.expected));
    }
}

void expect_error(std::span<const Case> cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(trace(c));
        const auto result = expand(c);
        // The streamed message is only built when the assertion fails, that is when result holds a
        // value, so *result is only read when it exists.
        ASSERT_FALSE(result.has_value()) << debug_text(*result);
        EXPECT_EQ(result.error(), c.expected);
    }
}

// Prints parameter 1 after ESC[3: args(2) gives ESC[32m, and with no parameter it reads 0 and
// gives ESC[30m.
constexpr std::string_view kSetaf = "\x1b[3%p1%dm";
// Below 8 it prints 3 and the value, otherwise 9 and the value minus 8, so args(9) gives ESC[91m
// and args(2) gives ESC[32m.
constexpr std::string_view kBrightSetaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m";

// Text outside % operators is copied byte for byte, including $<...> padding and bytes such as
// 0xff, and %% becomes one %.
constexpr auto kCopying = std::to_array<Case>({
    {"", args(), ""},
    {"plain text", args(), "plain text"},
    {"\x1b[0m$<2>", args(), "\x1b[0m$<2>"},
    {"$<5*/>\xff\x01", args(), "$<5*/>\xff\x01"},
    {"100%%", args(), "100%"},
    {kSetaf, args(2), "\x1b[32m"},
    {kSetaf, args(), "\x1b[30m"},
    {kBrightSetaf, args(9), "\x1b[91m"},
    {kBrightSetaf, args(2), "\x1b[32m"},
});

TEST(ExpandCapability, CopiesTextAndExpandsTheColourStrings) {
    expect_output(kCopying);
}

// With ten parameters %p9 still takes the ninth. %{} pushes 0 and %{007} pushes 7. %'c' pushes the
// byte's unsigned value, so 0xff gives 255, and a quote or percent sign works as the character
// too. Upper-case names and lower-case names are separate variables, so %gA after %Pa still reads
// 0, as does any variable never set.
constexpr auto kPushing = std::to_array<Case>({
    {"%p1%d", args(), "0"},
    {"%p1%d%p2%d", args(7), "70"},
    {"%p9%d", args(1, 2, 3, 4, 5, 6, 7, 8, 9), "9"},
    {"%p9%d", args(1, 2, 3, 4, 5, 6, 7, 8, 9, 10), "9"},
    {"%p2%p1%d%d", args(1, 2), "12"},
    {"%{2147483647}%d", args(), "2147483647"},
    {"%{}%d", args(), "0"},
    {"%{007}%d", args(), "7"},
    {"%'A'%d", args(), "65"},
    {"%'\xff'%d", args(), "255"},
    {"%'''%d", args(), "39"},
    {"%'%'%d", args(), "37"},
    {"%{5}%PA%gA%d", args(), "5"},
    {"%p1%Pz%gz%gz%+%d", args(21), "42"},
    {"%{5}%Pa%gA%d", args(), "0"},
    {"%gq%d", args(), "0"},
    // The last static and the last dynamic variable are distinct from each other and from
    // the first ones.
    {"%p1%PZ%p2%Pz%{7}%Pa%{9}%PA%gZ%d%gz%d", args(3, 4), "34"},
});

TEST(ExpandCapability, PushesParametersConstantsAndVariables) {
    expect_output(kPushing);
}

// %c writes the low byte of the value, so -191 and 65 both give A and 0x1ff gives 0xff; only the
// value 0 itself becomes 0x80, while 256 yields a real NUL byte.
constexpr auto kCharacters = std::to_array<Case>({
    {"%p1%c", args(65), "A"},
    {"%p1%c", args(0), "\x80"},
    {"%p1%c", args(256), "\0"sv},
    {"%p1%c", args(-191), "A"},
    {"%p1%c", args(0x1ff), "\xff"},
    {"%p1%c%p2%c", args(72, 105), "Hi"},
});

TEST(ExpandCapability, CharacterOperatorSendsZeroAs0x80) {
    expect_output(kCharacters);
}

// The second pushed value is the right operand, so %{7}%{2}%- is 5 and %{2}%{3}%< is 1. Division
// truncates toward zero and the remainder takes the dividend's sign: -7 / 2 is -3, remainder -1.
// Overflow wraps, so 65536 * 65536 gives 0. %i adds one to the first two parameters only, so with
// no parameters %p1%p2%p3 print 1, 1, 0.
constexpr auto kArithmetic = std::to_array<Case>({
    {"%{7}%{2}%+%d", args(), "9"},
    {"%{7}%{2}%-%d", args(), "5"},
    {"%{7}%{2}%*%d", args(), "14"},
    {"%{7}%{2}%/%d", args(), "3"},
    {"%{7}%{2}%m%d", args(), "1"},
    {"%p1%{2}%/%d", args(-7), "-3"},
    {"%p1%{2}%m%d", args(-7), "-1"},
    {"%{7}%p1%m%d", args(-2), "1"},
    {"%{2147483647}%{1}%+%d", args(), "-2147483648"},
    {"%p1%{1}%-%d", args(kMin), "2147483647"},
    {"%{65536}%{65536}%*%d", args(), "0"},
    {"%{12}%{10}%&%d", args(), "8"},
    {"%{12}%{10}%|%d", args(), "14"},
    {"%{12}%{10}%^%d", args(), "6"},
    {"%{0}%~%d", args(), "-1"},
    {"%p1%~%d", args(kMin), "2147483647"},
    {"%{2}%{3}%<%d%{3}%{2}%<%d%{3}%{3}%<%d", args(), "100"},
    {"%{2}%{3}%>%d%{3}%{2}%>%d%{3}%{3}%>%d", args(), "010"},
    {"%{2}%{3}%=%d%{3}%{3}%=%d", args(), "01"},
    {"%p1%!%d", args(-1), "1"},
    {"%p1%!%d", args(0), "1"},
    {"%p1%!%d", args(5), "0"},
    {"%p1%p2%A%d", args(1, -1), "0"},
    {"%p1%p2%A%d", args(1, 1), "1"},
    {"%p1%p2%A%d", args(0, 1), "0"},
    {"%p1%p2%O%d", args(-1, 0), "0"},
    {"%p1%p2%O%d", args(-1, 1), "1"},
    {"%p1%p2%O%d", args(0, 0), "0"},
    {"%i%p1%d%p2%d", args(3, 4), "45"},
    {"%i%p1%d%p2%d%p3%d", args(), "110"},
    {"%i%i%p1%d", args(), "2"},
    {"%i%p1%d", args(kMax), "-2147483648"},
    {"%{4}%?%;%d", args(), "4"},
});

// Division never traps: by 0 it gives 0 (as ncurses does), and the one quotient that
// overflows wraps around like + - * do.
constexpr auto kDivision = std::to_array<Case>({
    {"%{7}%{0}%/%d", args(), "0"},
    {"%{7}%{0}%m%d", args(), "0"},
    {"%p1%{0}%/%d", args(kMin), "0"},
    {"%p1%p2%/%d", args(kMin, -1), "-2147483648"},
    {"%p1%p2%m%d", args(kMin, -1), "0"},
    {"%p1%p2%/%d", args(kMax, -1), "-2147483647"},
    {"%p1%p2%m%d", args(7, -1), "0"},
});

TEST(ExpandCapability, ComputesWithWrapAround) {
    expect_output(kArithmetic);
    expect_output(kDivision);
}

// After ':' the flags - and + can be written without being read as operators. Width pads with
// spaces, on the left unless - is given. Unsigned conversions show the 32-bit pattern, so -1 is
// 37777777777 in octal and ffffffff in hex. # adds 0x only to a nonzero hex value, and it adds a
// leading 0 to octal only when the digits do not already start with one, so 8 with .3 stays 010.
constexpr auto kFormats = std::to_array<Case>({
    {"%p1%.3d", args(5), "005"},
    {"%p1%.3d", args(-5), "-005"},
    {"%p1%:+.3d", args(5), "+05"},
    {"%p1%:+.3d", args(-5), "-05"},
    {"%p1%:+d", args(0), "+0"},
    {"%p1%:+ d", args(5), "+5"},
    {"%p1% .3d", args(5), " 005"},
    {"%p1% d", args(-5), "-5"},
    {"%p1%5d", args(42), "   42"},
    {"%p1%:-5d", args(42), "42   "},
    {"%p1%05d", args(42), "   42"},
    {"%p1%1d", args(12345), "12345"},
    {"%p1%.0d", args(0), "0"},
    {"%p1%.d", args(0), "0"},
    {"%p1%d", args(kMin), "-2147483648"},
    {"%p1%:+.12d", args(kMin), "-02147483648"},
    {"%p1%o", args(8), "10"},
    {"%p1%#o", args(8), "010"},
    {"%p1%#o", args(0), "00"},
    {"%p1%#.3o", args(8), "010"},
    {"%p1%#.5o", args(8), "00010"},
    {"%p1%o", args(-1), "37777777777"},
    {"%p1%x", args(-1), "ffffffff"},
    {"%p1%X", args(0xabc), "ABC"},
    {"%p1%#x", args(0), "0"},
    {"%p1%#x", args(255), "0xff"},
    {"%p1%#X", args(255), "0XFF"},
    {"%p1%#.4x", args(255), "0x00ff"},
    {"%p1%:-#8.4x|", args(255), "0x00ff  |"},
    {"%p1%#8x", args(255), "    0xff"},
    {"%p1%:-+6.3d|", args(7), "+07   |"},
    {"%p1%:#-+ 1.1d", args(7), "+7"},
});

TEST(ExpandCapability, FormatsWithFlagsWidthAndPrecision) {
    expect_output(kFormats);
}

// %? opens a conditional, %t takes the then-part when the value it reads is nonzero, %e starts the
// else-part and %; closes it. An %e followed by another condition and %t chains a further test, as
// the one/two/other rows show. A conditional nested inside a skipped part is skipped whole, so
// args(0, 1) on the row that also names C gives only D.
constexpr auto kConditionals = std::to_array<Case>({
    {"%?%p1%tA%;B", args(0), "B"},
    {"%?%p1%tA%;B", args(1), "AB"},
    {"%?%p1%tA%;B", args(-1), "AB"},
    {"%?%p1%tA%eB%;C", args(0), "BC"},
    {"%?%p1%tA%eB%;C", args(1), "AC"},
    {"%?%p1%t%?%p2%tA%eB%;%eC%;D", args(1, 1), "AD"},
    {"%?%p1%t%?%p2%tA%eB%;%eC%;D", args(1, 0), "BD"},
    {"%?%p1%t%?%p2%tA%eB%;%eC%;D", args(0, 1), "CD"},
    {"%?%p1%tA%e%?%p2%tB%eC%;D%;E", args(1, 1), "AE"},
    {"%?%p1%tA%e%?%p2%tB%eC%;D%;E", args(0, 1), "BDE"},
    {"%?%p1%tA%e%?%p2%tB%eC%;D%;E", args(0, 0), "CDE"},
    {"%?%p1%t%?%p2%tA%;B%?%p2%tC%;%;D", args(0, 1), "D"},
    {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", args(1), "one"},
    {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", args(2), "two"},
    {"%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", args(3), "other"},
    // A skipped part is not interpreted: %% there swallows the ; after it, and operators
    // that would fail are never run.
    {"%?%{0}%t%%;x%;y", args(), "y"},
    {"%?%{0}%t%p0%z%d%;ok", args(), "ok"},
    {"%?%{1}%tA%e%p0%z%d%;ok", args(), "Aok"},
});

TEST(ExpandCapability, ConditionalsSkipTheirUnchosenParts) {
    expect_output(kConditionals);
}

// What is left unfinished at the end of the string is dropped, never an error.
constexpr auto kEndOfInput = std::to_array<Case>({
    {"abc%", args(), "abc"},
    {"a%{12", args(), "a"},
    {"a%p", args(), "a"},
    {"%{1}%P", args(), ""},
    {"a%g", args(), "a"},
    {"a%'", args(), "a"},
    {"a%'x", args(), "a"},
    {"%{1}a%:", args(), "a"},
    {"%{1}a%:-5", args(), "a"},
    {"%{1}a%5", args(), "a"},
    {"%{1}a%.3", args(), "a"},
    {"%?%{0}%tskipped", args(), ""},
    {"%?%{0}%tA%", args(), ""},
    {"%?%{1}%tA%eB", args(), "A"},
    {"%?%{1}%tA%eB%", args(), "A"},
});

TEST(ExpandCapability, DropsAnOperatorLeftOpenAtTheEnd) {
    expect_output(kEndOfInput);
}

// Constants are checked while they are read: an unterminated %{2147483648 already fails as too
// large, while %{2147483647x fails at the x as a bad constant, and no sign or space is taken.
// Parameter numbers begin at 1, and variable names are letters only, so [ and @, just outside A to
// Z, are refused. Flags must follow ':' and come before width and precision. An unknown option
// byte is echoed as its Latin-1 code point in UTF-8, so 0xe9 becomes C3 A9.
constexpr auto kErrors = std::to_array<Case>({
    {"%d", args(), "stack is empty"},
    {"%c", args(), "stack is empty"},
    {"%s", args(), "stack is empty"},
    {"%l", args(), "stack is empty"},
    {"%:5d", args(), "stack is empty"},
    {"%.2x", args(), "stack is empty"},
    {"%:s", args(), "stack is empty"},
    {"%{1}%+", args(), "stack is empty"},
    {"%{1}%/", args(), "stack is empty"},
    {"%{1}%A", args(), "stack is empty"},
    {"%!", args(), "stack is empty"},
    {"%~", args(), "stack is empty"},
    {"%t", args(), "stack is empty"},
    {"%?%t%;", args(), "stack is empty"},
    {"%Pa", args(), "stack is empty"},
    {"%{1}%l", args(), "a non-str was used with %l"},
    {"%{1}%s", args(), "non-number on stack with %s"},
    {"%{1}%:-5s", args(), "non-number on stack with %s"},
    {"%p0", args(), "bad param number"},
    {"%pa", args(), "bad param number"},
    {"%p%", args(), "bad param number"},
    {"%{1}%P1", args(), "bad variable name in %P"},
    {"%P1", args(), "bad variable name in %P"},
    {"%{1}%P\xc3", args(), "bad variable name in %P"},
    {"%g[", args(), "bad variable name in %g"},
    {"%g@", args(), "bad variable name in %g"},
    {"%'Ax", args(), "malformed character constant"},
    {"%'AB'", args(), "malformed character constant"},
    {"%{12a}", args(), "bad int constant"},
    {"%{-1}", args(), "bad int constant"},
    {"%{ 1}", args(), "bad int constant"},
    {"%{99999999999x", args(), "int constant too large"},
    {"a%{2147483648", args(), "int constant too large"},
    {"%{2147483647x", args(), "bad int constant"},
    {"%{2147483648}", args(), "int constant too large"},
    {"%{99999999999}", args(), "int constant too large"},
    {"%{1}%18446744073709551616d", args(), "format width overflow"},
    {"%{1}%:99999999999999999999", args(), "format width overflow"},
    {"%{1}%.18446744073709551616d", args(), "format precision overflow"},
    {"%{1}%:5-d", args(), "invalid format specifier"},
    {"%{1}%5:d", args(), "invalid format specifier"},
    {"%{1}%::d", args(), "invalid format specifier"},
    {"%{1}%.3.d", args(), "invalid format specifier"},
    {"%{1}%.-3d", args(), "invalid format specifier"},
    {"%{1}%5.3#d", args(), "invalid format specifier"},
    {"%{1}%:c", args(), "invalid format specifier"},
    {"%{1}%5%", args(), "invalid format specifier"},
    {"%z", args(), "unrecognized format option z"},
    {"%$", args(), "unrecognized format option $"},
    {"%\x7f", args(), "unrecognized format option \x7f"},
    {"%\x80", args(), "unrecognized format option \xc2\x80"},
    {"%\xe9", args(), "unrecognized format option \xc3\xa9"},
    {"%\xff", args(), "unrecognized format option \xc3\xbf"},
    // The first error ends the expansion, whatever comes after it.
    {"abc%d%p0", args(), "stack is empty"},
    {"%?%{1}%t%p0%e%d%;", args(), "bad param number"},
});

TEST(ExpandCapability, FailsWithTheTextOfTheFirstError) {
    expect_error(kErrors);
}

// Nothing may allocate without bound: a field longer than kMaxFieldLength is refused, and a
// width or precision beyond the 64-bit range is already refused while it is read.
constexpr auto kTooLong = std::to_array<Case>({
    {"%p1%65536d", args(1), "format width too large"},
    {"%p1%:-18446744073709551615d", args(1), "format width too large"},
    {"%p1%.65536d", args(1), "format precision too large"},
    {"%p1%.18446744073709551615x", args(1), "format precision too large"},
    {"%p1%:+.65536d", args(1), "format precision too large"},
    {"%p1%.65535d", args(-1), "format precision too large"},
    {"%p1% .65535d", args(1), "format precision too large"},
    {"%p1%#.65535x", args(1), "format precision too large"},
    {"%p1%#.65536o", args(1), "format precision too large"},
    {"%p1%.65536d", args(), "format precision too large"},
});

TEST(ExpandCapability, RefusesAFieldLongerThanTheLimit) {
    expect_error(kTooLong);
}

// The first row yields exactly kMaxFieldLength bytes from width 65535. Signs, the 0x prefix and a
// leading octal 0 count inside that length, so -7 needs precision 65534 and %#x needs 65533, while
// %#o adds nothing when the precision already puts a 0 first.
TEST(ExpandCapability, WritesAFieldOfExactlyTheLimit) {
    struct Longest {
        std::string_view program;
        std::int32_t param;
        char first;
        char last;
    };
    constexpr auto kLongest = std::to_array<Longest>({
        {"%p1%65535d", 7, ' ', '7'},
        {"%p1%:-65535d", 7, '7', ' '},
        {"%p1%.65535d", 7, '0', '7'},
        {"%p1%:+.65535d", 7, '+', '7'},
        {"%p1%.65534d", -7, '-', '7'},
        {"%p1%#.65533x", 7, '0', '7'},
        {"%p1%#.65535o", 7, '0', '7'},
        {"%p1%:-65535.65535d", 7, '0', '7'},
    });
    for (const Longest& c : kLongest) {
        SCOPED_TRACE(c.program);
        Variables variables;
        const std::array params{c.param};
        const auto result = expand_capability(c.program, params, variables);
        ASSERT_TRUE(result.has_value()) << result.error();
        ASSERT_EQ(result->size(), kMaxFieldLength);
        EXPECT_EQ(result->front(), c.first);
        EXPECT_EQ(result->back(), c.last);
    }
}

TEST(ExpandCapability, VariablesBelongToTheCaller) {
    Variables variables;
    const std::array params{21};
    // %P pops, so storing both values leaves nothing to print; A lands in static_vars[0] and b in
    // dynamic_vars[1], each indexed by the letter's place in the alphabet.
    ASSERT_EQ(expand_capability("%p1%PA%{8}%Pb", params, variables), "");
    EXPECT_EQ(variables.static_vars[0], 21);
    EXPECT_EQ(variables.dynamic_vars[1], 8);

    // No parameters here: the 21 and 8 stored by the first call give 29, while a fresh Variables
    // reads 0 for both.
    EXPECT_EQ(expand_capability("%gA%gb%+%d", {}, variables), "29");
    Variables fresh;
    EXPECT_EQ(expand_capability("%gA%gb%+%d", {}, fresh), "0");
}

TEST(ExpandCapability, AStackAsDeepAsTheStringAllows) {
    // One hundred thousand %{1} pushes and 99,999 additions leave the single value 100000, so the
    // stack must grow with the string rather than stop at a fixed depth.
    constexpr int kDepth = 100000;
    std::string program;
    for (int i = 0; i < kDepth; ++i) program += "%{1}";
    for (int i = 1; i < kDepth; ++i) program += "%+";
    program += "%d";
    Variables variables;
    EXPECT_EQ(expand_capability(program, {}, variables), std::to_string(kDepth));
}

// Nesting costs a counter, not a stack: a hundred thousand conditionals deep, taken or
// skipped, in one pass.
TEST(ExpandCapability, AHundredThousandNestedConditionals) {
    constexpr int kDepth = 100000;
    std::string taken;
    std::string skipped;
    for (int i = 0; i < kDepth; ++i) {
        taken += "%?%{1}%t";
        skipped += "%?%{0}%t";
    }
    taken += "in";
    // This inner conditional makes one more opening than the loop, matched by the extra %; on the
    // next line but one. With the outermost condition false, everything up to that last %; is
    // skipped and only after is printed.
    skipped += "%?%{1}%tin%ein";
    for (int i = 0; i < kDepth; ++i) {
        taken += "%;";
        skipped += "%;";
    }
    skipped += "%;after";
    Variables variables;
    EXPECT_EQ(expand_capability(taken, {}, variables), "in");
    EXPECT_EQ(expand_capability(skipped, {}, variables), "after");
}

}  // namespace

namespace {

TEST(ExpandCapability, RefusesAnExpansionLongerThanTheWholeLimit) {
    // Sixteen maximal fields fit within a mebibyte; the seventeenth does not.
    std::string program;
    // 16 × 65535 is 1,048,560 bytes, within 1,048,576; a seventeenth field brings the total to
    // 1,114,095.
    for (int i = 0; i < 16; ++i) program += "%p1%65535d";
    Variables variables;
    const std::array params{1};
    const auto sixteen = expand_capability(program, params, variables);
    ASSERT_TRUE(sixteen.has_value());
    EXPECT_EQ(sixteen->size(), 16 * kMaxFieldLength);
    program += "%p1%65535d";
    // The cap on the whole expansion has its own error text, separate from the per-field ones.
    EXPECT_EQ(expand_capability(program, params, variables),
              std::unexpected(std::string("expansion too large")));
}

}  // namespace
