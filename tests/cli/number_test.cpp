#include "cli/number.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "base/fatal.hpp"
#include "base/variable_names.hpp"
#include "fake_environment.hpp"
#include "fd_capture.hpp"

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kEmpty = "cannot parse integer from empty string";
constexpr std::string_view kInvalid = "invalid digit found in string";
constexpr std::string_view kTooLarge = "number too large to fit in target type";

struct NumberCase {
    std::string_view text;
    std::uint64_t value;
    std::string_view error;  // empty when the text reads as `value`
};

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
            ASSERT_TRUE(number);
            EXPECT_EQ(*number, c.value);
        } else {
            ASSERT_FALSE(number);
            EXPECT_EQ(number.error(), c.error);
        }
    }
}

struct SwitchCase {
    std::string_view environment;
    bool on;
};

constexpr auto kSwitchCases = std::to_array<SwitchCase>({
    {"", false},
    {"HARNESS_SHUFFLE=0", false},
    {"HARNESS_SHUFFLE=1", true},
    {"HARNESS_SHUFFLE=", true},
    {"HARNESS_SHUFFLE=no", true},
    {"HARNESS_SHUFFLE=00", true},
    {"HARNESS_SHUFFLE= 0", true},
    {"HARNESS_SHUFFLE=false", true},
    // A value that is not UTF-8 counts as no value at all.
    {"HARNESS_SHUFFLE=\xFF", false},
    {"HARNESS_SHUFFLES=1", false},
});

TEST(SwitchRule, OnForEveryValueButZero) {
    for (const SwitchCase& c : kSwitchCases) {
        SCOPED_TRACE(std::string(c.environment));
        const FakeEnvironment env(c.environment);
        EXPECT_EQ(switch_is_on(env, kShuffleVariable), c.on);
    }
}

struct TimeLimitCase {
    std::string_view environment;
    LimitPair limits;
    std::string_view fatal_message;  // empty when the variable gives `limits`
};

constexpr LimitPair kFallback{7, 9};

constexpr auto kTimeLimitCases = std::to_array<TimeLimitCase>({
    {"", kFallback, ""},
    {"HARNESS_UNIT_TIME=\xFF,\xFF", kFallback, ""},
    {"HARNESS_UNIT_TIME=50,50", {50, 50}, ""},
    {"HARNESS_UNIT_TIME=+50,+100", {50, 100}, ""},
    {"HARNESS_UNIT_TIME=0,0", {0, 0}, ""},
    {"HARNESS_UNIT_TIME=500,2000", {500, 2000}, ""},
    {"HARNESS_UNIT_TIME=18446744073709551615,18446744073709551615", {kMax, kMax}, ""},
    {"HARNESS_UNIT_TIME=100",
     {},
     "Duration variable HARNESS_UNIT_TIME expected to have 2 numbers separated by comma, but "
     "got 100"},
    {"HARNESS_UNIT_TIME=",
     {},
     "Duration variable HARNESS_UNIT_TIME expected to have 2 numbers separated by comma, but "
     "got "},
    {"HARNESS_UNIT_TIME=100,50",
     {},
     "Test execution warn time should be less or equal to the critical time"},
    {"HARNESS_UNIT_TIME=50,100,200",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got 100,200"},
    {"HARNESS_UNIT_TIME=,100",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got "},
    {"HARNESS_UNIT_TIME=50,",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got "},
    // The warn part is read first.
    {"HARNESS_UNIT_TIME=x,y",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got x"},
    {"HARNESS_UNIT_TIME= 50,100",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got  50"},
    {"HARNESS_UNIT_TIME=50,99999999999999999999",
     {},
     "Duration value in variable HARNESS_UNIT_TIME is expected to be a number, but got "
     "99999999999999999999"},
});

TEST(TimeLimitRule, ReadsWarnAndCriticalOrStopsWithAFatalReport) {
    for (const TimeLimitCase& c : kTimeLimitCases) {
        SCOPED_TRACE(std::string(c.environment));
        const FakeEnvironment env(c.environment);
        FdCapture error_output(STDERR_FILENO);
        if (c.fatal_message.empty()) {
            EXPECT_EQ(time_limit_from(env, kUnitTimeVariable, kFallback), c.limits);
            EXPECT_EQ(error_output.finish(), "");
        } else {
            EXPECT_THROW((void)time_limit_from(env, kUnitTimeVariable, kFallback), FatalStop);
            const std::string report = error_output.finish();
            EXPECT_NE(report.find(" panicked at "), std::string::npos) << report;
            EXPECT_NE(report.find(":\n" + std::string(c.fatal_message) + "\n"), std::string::npos)
                << report;
        }
        EXPECT_EQ(env.reads(), "HARNESS_UNIT_TIME");
    }
}

}  // namespace
