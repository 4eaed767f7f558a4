/*
 * Pins the help output byte for byte. `help_text(program)` must produce the usage line, the option
 * rows and the closing text exactly, and `option_row` must lay out one option by the column rule
 * that the row table exercises. The whole-text test compares against the two constants. The other
 * tests cut the same output into pieces to check how the program path is substituted, what is left
 * out, and how the attribute list lines up. The row table drives `option_row` directly with one
 * `OptionSpec` per edge case.
 */
#include "cli/help.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

namespace {

// Checked by hand against the layout rule, row by row; trailing spaces are written out.
constexpr std::string_view kOptionRows =
    "        --include-ignored \n"
    "                        Run ignored and not ignored tests\n"
    "        --ignored       Run only ignored tests\n"
    "        --force-run-in-process \n"
    "                        Forces tests to run in-process when panic=abort\n"
    "        --exclude-should-panic \n"
    "                        Excludes tests marked as should_panic\n"
    "        --test          Run tests and not benchmarks\n"
    "        --bench         Run benchmarks instead of tests\n"
    "        --list          List all tests and benchmarks\n"
    "        --fail-fast     Don't start new tests after the first failure\n"
    "    -h, --help          Display this message\n"
    "        --logfile PATH  Write logs to the specified file (deprecated)\n"
    "        --no-capture    don't capture stdout/stderr of each task, allow\n"
    "                        printing directly\n"
    "        --test-threads n_threads\n"
    "                        Number of threads used for running tests in parallel\n"
    "        --skip FILTER   Skip tests whose names contain FILTER (this flag can\n"
    "                        be used multiple times)\n"
    "    -q, --quiet         Display one character per test instead of one line.\n"
    "                        Alias to --format=terse\n"
    "        --exact         Exactly match filters rather than by substring\n"
    "        --color auto|always|never\n"
    "                        Configure coloring of output:\n"
    "                        auto = colorize if stdout is a tty and tests are run\n"
    "                        on serially (default);\n"
    "                        always = always colorize output;\n"
    "                        never = never colorize output;\n"
    "        --format pretty|terse|json|junit\n"
    "                        Configure formatting of output:\n"
    "                        pretty = Print verbose output;\n"
    "                        terse = Display one character per test;\n"
    "                        json = Output a json document;\n"
    "                        junit = Output a JUnit document\n"
    "        --show-output   Show captured stdout of successful tests\n"
    "    -Z unstable-options Enable nightly-only flags:\n"
    "                        unstable-options = Allow use of experimental features\n"
    "        --report-time   Show execution time of each test.\n"
    "                        Threshold values for colorized output can be\n"
    "                        configured via\n"
    "                        `HARNESS_UNIT_TIME`, `HARNESS_INTEGRATION_TIME` and\n"
    "                        `HARNESS_DOC_TIME` environment variables.\n"
    "                        Expected format of environment variable is\n"
    "                        `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "                        Durations must be specified in milliseconds, e.g.\n"
    "                        `500,2000` means that the warn time\n"
    "                        is 0.5 seconds, and the critical time is 2 seconds.\n"
    "                        Not available for --format=terse\n"
    "        --ensure-time   Treat excess of the test execution time limit as\n"
    "                        error.\n"
    "                        Threshold values for this option can be configured via\n"
    "                        `HARNESS_UNIT_TIME`, `HARNESS_INTEGRATION_TIME` and\n"
    "                        `HARNESS_DOC_TIME` environment variables.\n"
    "                        Expected format of environment variable is\n"
    "                        `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "                        `CRITICAL_TIME` here means the limit that should not\n"
    "                        be exceeded by test.\n"
    "        --shuffle       Run tests in random order\n"
    "        --shuffle-seed SEED\n"
    "                        Run tests in random order; seed the random number\n"
    "                        generator with SEED\n";

// Starts with two line breaks so that, after the last row's own break, exactly two blank lines
// separate the option list from the prose that follows.
constexpr std::string_view kClosingText =
    "\n"
    "\n"
    "The FILTER string is tested against the name of all tests, and only those\n"
    "tests whose names contain the filter are run. Multiple filter strings may\n"
    "be passed, which will run all tests matching any of the filters.\n"
    "\n"
    "By default, all tests are run in parallel. This can be altered with the\n"
    "--test-threads flag when running tests (set it to 1).\n"
    "\n"
    "By default, the tests are run in alphabetical order. Use --shuffle to run\n"
    "the tests in random order. Pass the generated \"shuffle seed\" to\n"
    "--shuffle-seed to run the tests in the same order again. Note that\n"
    "--shuffle and --shuffle-seed do not affect whether the tests are run in\n"
    "parallel.\n"
    "\n"
    "All tests have their standard output and standard error captured by default.\n"
    "This can be overridden with the --no-capture flag to a value other than \"0\".\n"
    "Logging is not captured by default.\n"
    "\n"
    "Test Attributes:\n"
    "\n"
    "    `HARNESS_TEST`    - Registers a test: a body that takes no arguments.\n"
    "    `HARNESS_BENCH`   - Registers a benchmark: a body that takes one argument,\n"
    "                        the bencher that times the code it runs.\n"
    "    `should_panic`    - Marks a test that passes only when it stops with a\n"
    "                        failure. When given an expected message, the failure\n"
    "                        text must contain it.\n"
    "    `ignored`         - Marks a test as ignored: it is skipped in normal runs.\n"
    "                        Run it with --ignored or --include-ignored.\n";

TEST(Help, WholeTextIsTheUsageLineTheRowsAndTheClosingText) {
    // One blank line separates the usage line from the "Options:" heading, and the rows follow the
    // heading with no gap, so the three pieces simply concatenate.
    const std::string expected = "Usage: PROG [OPTIONS] [FILTERS...]\n\nOptions:\n" +
                                 std::string(kOptionRows) + std::string(kClosingText);
    EXPECT_EQ(help_text("PROG"), expected);
}

TEST(Help, ProgramPathStandsExactlyAsWritten) {
    const std::string reference = help_text("PROG");
    // Drops only the usage line's bytes, so after_usage starts at its closing line break and each
    // loop pass checks that nothing but the program path changes.
    const std::string after_usage =
        reference.substr(std::string_view("Usage: PROG [OPTIONS] [FILTERS...]").size());
    // The empty path, a path with a space, one with non-ASCII bytes and one made of format-like
    // characters must all be copied in unchanged, with no quoting, escaping or substitution.
    for (const std::string_view path : {"", "./my tests/run", "/usr/bin/t\xC3\xA9st", "%s {}"}) {
        SCOPED_TRACE(std::string(path));
        EXPECT_EQ(help_text(path),
                  "Usage: " + std::string(path) + " [OPTIONS] [FILTERS...]" + after_usage);
    }
}

TEST(Help, TheHiddenSpellingHasNoRow) {
    const std::string text = help_text("PROG");
    // The search is case-sensitive, so the lowercase "(deprecated)" in the --logfile row does not
    // trip this check.
    EXPECT_EQ(text.find("--nocapture"), std::string::npos);
    EXPECT_EQ(text.find("Deprecated"), std::string::npos);
}

// Every line of the attribute list must fit in 80 bytes, and every explanation, first line or
// continuation, must start at byte 24.
TEST(Help, MarkingExplanationsLineUpUnderOneAnother) {
    const std::string text = help_text("PROG");
    const std::size_t section = text.find("Test Attributes:\n\n");
    ASSERT_NE(section, std::string::npos);
    // 18 is the length of "Test Attributes:\n\n", so rest begins at the first attribute line.
    std::string_view rest = std::string_view(text).substr(section + 18);
    ASSERT_FALSE(rest.empty());
    // Each pass removes a line plus one byte for its break; if the text did not end in a break,
    // the last find would return npos and remove_prefix would step past the end.
    ASSERT_EQ(rest.back(), '\n');
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(line.size() + 1);
        SCOPED_TRACE(std::string(line));
        EXPECT_LE(line.size(), 80u);
        if (line.substr(0, 5) == "    `") {
            // For example "    `HARNESS_TEST`    - Registers": four spaces, the 14-byte quoted
            // name and four more spaces fill bytes 0 to 21, the dash sits at 22 and the
            // explanation starts at 24.
            EXPECT_EQ(line.substr(21, 3), " - ");
            EXPECT_NE(line[24], ' ');
        } else {
            // Continuation lines start at the same byte 24 as the explanation text above them.
            EXPECT_EQ(line.find_first_not_of(' '), 24u);
        }
    }
}

// One option_row case: label only names it in the failure trace, and row is the expected output,
// which has no final line break.
struct RowCase {
    std::string_view label;
    OptionSpec spec;
    std::string_view row;
};

// Descriptions start at byte 24 and fill at most 54 bytes per line, so a row line is at most 78
// bytes. With no hint the long name keeps a trailing space: "--twelve-chars " ends at byte 23 and
// gets one pad space, while "--thirteen-char " reaches 24 and pushes the text to the next line.
// With a hint there is no trailing space, so "--long NINE-BYTE" ends exactly at 24 and also
// breaks.
constexpr auto kRowCases = std::to_array<RowCase>({
    {"long name reaching the column keeps its trailing space",
     {"", "a-long-option-name", "", "Text", ArgKind::none, Occurrence::at_most_once},
     "        --a-long-option-name \n                        Text"},
    {"row one short of the column is padded to it",
     {"", "twelve-chars", "", "Text", ArgKind::none, Occurrence::at_most_once},
     "        --twelve-chars  Text"},
    {"row exactly as wide as the column breaks the line",
     {"", "thirteen-char", "", "Text", ArgKind::none, Occurrence::at_most_once},
     "        --thirteen-char \n                        Text"},
    {"short name only, with a hint",
     {"x", "", "VALUE", "Text", ArgKind::required, Occurrence::at_most_once},
     "    -x VALUE            Text"},
    {"short name only, no hint",
     {"x", "", "", "Text", ArgKind::none, Occurrence::at_most_once},
     "    -x                  Text"},
    {"hint reaching the column gets no trailing space",
     {"", "long", "NINE-BYTE", "Text", ArgKind::required, Occurrence::at_most_once},
     "        --long NINE-BYTE\n                        Text"},
    {"a line of exactly 54 bytes stays whole",
     {"", "w", "", "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee ffff", ArgKind::none,
      Occurrence::at_most_once},
     "        --w             aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee ffff"},
    {"one byte more moves the last word",
     {"", "w", "", "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffff", ArgKind::none,
      Occurrence::at_most_once},
     "        --w             aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee\n"
     "                        fffff"},
    {"a word longer than a line stands alone",
     {"", "w", "", "a 0123456789012345678901234567890123456789012345678901234567 b", ArgKind::none,
      Occurrence::at_most_once},
     "        --w             a\n"
     "                        0123456789012345678901234567890123456789012345678901234567\n"
     "                        b"},
    {"a long first word does not leave an empty line",
     {"", "w", "", "0123456789012345678901234567890123456789012345678901234567 b", ArgKind::none,
      Occurrence::at_most_once},
     "        --w             0123456789012345678901234567890123456789012345678901234567\n"
     "                        b"},
    {"blank lines, indentation and surrounding white space disappear",
     {"", "w", "", "  \n one\n\n\n      two   three \n\t\n", ArgKind::none,
      Occurrence::at_most_once},
     "        --w             one\n                        two three"},
    {"a carriage return before a line break is dropped",
     {"", "w", "", "one\r\ntwo\r\n", ArgKind::none, Occurrence::at_most_once},
     "        --w             one\n                        two"},
    {"Unicode white space separates words",
     {"", "w", "",
      "one\xC2\xA0two\xE3\x80\x80three\xE2\x80\x83"
      "four\xC2\x85",
      ArgKind::none, Occurrence::at_most_once},
     "        --w             one two three four"},
    {"other characters are counted by their bytes",
     {"", "w", "",
      "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      ArgKind::none, Occurrence::at_most_once},
     "        --w             \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\n"
     "                        aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    {"an empty description leaves the padding",
     {"", "w", "", "", ArgKind::none, Occurrence::at_most_once},
     "        --w             "},
});

// Bytes, not characters, are counted: five two-byte sequences, a space and 44 letters make 55
// bytes, one over 54, so the letters move to the next line. Runs of white space collapse to one
// space, surrounding white space is trimmed, and each non-blank source line starts a new output
// line.
TEST(Help, RowsFollowTheLayoutRule) {
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(std::string(c.label));
        // EXPECT rather than ASSERT, so one mismatching case still lets the rest of the table run.
        EXPECT_EQ(option_row(c.spec), c.row);
    }
}

}  // namespace
