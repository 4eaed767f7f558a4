/*
 * Checks match_options, which splits a command line into option occurrences and free arguments
 * against kOptionTable, and check_repeated_options, which rejects a non-repeatable option given
 * twice. outcome runs the two in that order, and describe prints the matches in table order, so
 * the expected text does not depend on the order on the line. Further tests tie kOptionTable to a
 * documented list of names and kinds, and check that short and long names reach one entry. Others
 * check that long lines keep every value in order and that option() rejects unknown names while
 * compiling.
 */
#include "cli/grammar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "argument_views.hpp"
#include "bar_text.hpp"

namespace {

// The matches as one line: every occurrence in table order ("name" for a flag,
// "name=value" for a value), then every free argument in brackets.
auto describe(const OptionMatches& matches) -> std::string {
    // Walks the options in kOptionIds order. A flag prints its main name once per occurrence, so
    // "-q" prints "quiet", and a value option prints one part per value. "--nocapture" and
    // "--no-capture" are separate entries and print as "no-capture nocapture".
    std::vector<std::string> parts;
    for (const OptionId id : kOptionIds) {
        const std::string_view name = main_name(kOptionTable[id.index()]);
        if (kOptionTable[id.index()].arg == ArgKind::none) {
            for (std::size_t n = 0; n < matches.occurrence_count(id); ++n) {
                parts.emplace_back(name);
            }
        } else {
            for (const std::string_view value : matches.values_of(id)) {
                parts.push_back(std::string(name) + "=" + std::string(value));
            }
        }
    }
    // Free arguments follow all options and are bracketed so that empty ones stay visible: "|"
    // gives "[] []".
    for (const std::string_view free : matches.free_arguments()) {
        parts.push_back("[" + std::string(free) + "]");
    }
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

// The grammar pass and the repeated-option check, as the command line runs them.
auto outcome(std::string_view command_line) -> std::string {
    // split_bars turns the row's text into arguments, so "|" means two empty arguments and ""
    // means none.
    const std::vector<std::string> args = split_bars(command_line);
    auto matches = match_options(views(args));
    // Errors of the matching pass return before the repetition check, so "--list|--list|--bogus"
    // reports the unknown option, not the repeat.
    if (!matches) return "error: " + matches.error();
    // The repetition check follows table order, so "-q|-q|--logfile|a|--logfile|b" reports
    // logfile, which the table lists before quiet.
    if (auto checked = check_repeated_options(*matches); !checked) {
        return "error: " + checked.error();
    }
    return describe(*matches);
}

struct GrammarCase {
    std::string_view args;
    std::string_view expected;
};

// Only the first "--" ends options; later ones are free arguments. A value option takes the next
// argument whatever it looks like, even "--list". In a short cluster, flags go on, and a value
// option takes the rest of the cluster, or the next argument when nothing is left. Short names
// also work with two dashes ("--h", "--Z"). Long names are never abbreviated: "--c" and
// "--nocaptur" are unknown. An unknown name is reported as written, minus its leading dashes and
// any attached value.
constexpr auto kGrammarCases = std::to_array<GrammarCase>({
    {"", ""},
    // Help in all its spellings.
    {"--help", "help"},
    {"-h", "help"},
    {"--h", "help"},
    {"-h|-h", "error: Option 'help' given more than once"},
    {"--help=yes", "error: Option 'help' does not take an argument"},
    {"--h=1", "error: Option 'h' does not take an argument"},
    // Unknown names, reported as written without dashes or attached value.
    {"--bogus", "error: Unrecognized option: 'bogus'"},
    {"--bogus=1", "error: Unrecognized option: 'bogus'"},
    {"-x", "error: Unrecognized option: 'x'"},
    {"-qx", "error: Unrecognized option: 'x'"},
    {"---x", "error: Unrecognized option: '-x'"},
    {"--=1", "error: Unrecognized option: ''"},
    {"--c", "error: Unrecognized option: 'c'"},
    {"-q-", "error: Unrecognized option: '-'"},
    {"-\xC3\xA9", "error: Unrecognized option: '\xC3\xA9'"},
    {"-q\xE2\x82\xAC", "error: Unrecognized option: '\xE2\x82\xAC'"},
    {"-\xDF\xBFq", "error: Unrecognized option: '\xDF\xBF'"},
    {"-\xF0\x9F\x98\x80", "error: Unrecognized option: '\xF0\x9F\x98\x80'"},
    {"-q\xF4\x8F\xBF\xBFh", "error: Unrecognized option: '\xF4\x8F\xBF\xBF'"},
    {"--Help", "error: Unrecognized option: 'Help'"},
    {"--nocaptur", "error: Unrecognized option: 'nocaptur'"},
    // Flags never take a value, not even an empty one.
    {"--list=1", "error: Option 'list' does not take an argument"},
    {"--nocapture=1", "error: Option 'nocapture' does not take an argument"},
    {"--quiet=", "error: Option 'quiet' does not take an argument"},
    // Values: attached, in the next argument whatever it looks like, or missing.
    {"--color", "error: Argument to option 'color' missing"},
    {"-Z", "error: Argument to option 'Z' missing"},
    {"--Z", "error: Argument to option 'Z' missing"},
    {"-hZ", "error: Argument to option 'Z' missing"},
    {"--test-threads", "error: Argument to option 'test-threads' missing"},
    {"x|--skip", "error: Argument to option 'skip' missing"},
    {"--test-threads|--list", "test-threads=--list"},
    {"--skip|--|foo", "skip=-- [foo]"},
    {"-Z|--", "Z=--"},
    {"--logfile|", "logfile="},
    {"--color=", "color="},
    {"--format=a=b", "format=a=b"},
    {"--shuffle-seed=-5", "shuffle-seed=-5"},
    {"--Z=unstable-options", "Z=unstable-options"},
    // Short clusters: flags go on, a value option ends the cluster.
    {"-qh", "help quiet"},
    {"-qZ|unstable-options", "quiet Z=unstable-options"},
    {"-Zq", "Z=q"},
    {"-Zunstable-options", "Z=unstable-options"},
    {"--q", "quiet"},
    {"-qZ-q", "quiet Z=-q"},
    // Repetition.
    {"-q|-q", "error: Option 'quiet' given more than once"},
    {"-qq", "error: Option 'quiet' given more than once"},
    {"-q|--quiet", "error: Option 'quiet' given more than once"},
    {"--logfile|a|--logfile|b", "error: Option 'logfile' given more than once"},
    {"-Z|a|-Zb", "error: Option 'Z' given more than once"},
    {"--skip|a|--skip|b", "skip=a skip=b"},
    {"--skip=|--skip|-q", "skip= skip=-q"},
    {"--nocapture|--no-capture", "no-capture nocapture"},
    {"--nocapture|--nocapture", "error: Option 'nocapture' given more than once"},
    // The first repeated entry in table order decides, not the first on the line.
    {"-q|-q|--logfile|a|--logfile|b", "error: Option 'logfile' given more than once"},
    {"--nocapture|--nocapture|--help|--help", "error: Option 'help' given more than once"},
    // Free arguments, before, between and after options, and after "--".
    {"a|--|--list|b", "[a] [--list] [b]"},
    {"x|--list|y", "list [x] [y]"},
    {"-", "[-]"},
    {"|", "[] []"},
    {"--|--", "[--]"},
    {"--|", "[]"},
    {"--", ""},
    // Errors of the pass win over repetition, and the leftmost offender decides.
    {"--list|--list|--bogus", "error: Unrecognized option: 'bogus'"},
    {"--list|--list|--color", "error: Argument to option 'color' missing"},
    {"--help|--bogus", "error: Unrecognized option: 'bogus'"},
    {"--bogus|--other", "error: Unrecognized option: 'bogus'"},
    {"-x|--help=1", "error: Unrecognized option: 'x'"},
    {"--help=1|-x", "error: Option 'help' does not take an argument"},
    {"--ignored|--include-ignored", "include-ignored ignored"},
});

// Each row gives either the described matches or the one first error.
TEST(Grammar, CommandLinesGiveTheirMatchesOrTheFirstError) {
    for (const GrammarCase& c : kGrammarCases) {
        SCOPED_TRACE(std::string(c.args));
        EXPECT_EQ(outcome(c.args), c.expected);
    }
}

// How an option takes arguments: none, one value at most once, or any number of values.
enum class Kind { flag, value, repeatable_value };

// A documented option name and its kind.
struct KindCase {
    std::string_view name;
    Kind kind;
};

// Every entry of the documented option table with its kind.
constexpr auto kKinds = std::to_array<KindCase>({
    {"include-ignored", Kind::flag},
    {"ignored", Kind::flag},
    {"force-run-in-process", Kind::flag},
    {"exclude-should-panic", Kind::flag},
    {"test", Kind::flag},
    {"bench", Kind::flag},
    {"list", Kind::flag},
    {"fail-fast", Kind::flag},
    {"help", Kind::flag},
    {"logfile", Kind::value},
    {"no-capture", Kind::flag},
    {"test-threads", Kind::value},
    {"skip", Kind::repeatable_value},
    {"quiet", Kind::flag},
    {"exact", Kind::flag},
    {"color", Kind::value},
    {"format", Kind::value},
    {"show-output", Kind::flag},
    {"Z", Kind::value},
    {"report-time", Kind::flag},
    {"ensure-time", Kind::flag},
    {"shuffle", Kind::flag},
    {"shuffle-seed", Kind::value},
    {"nocapture", Kind::flag},
});

// Checks both directions: every table entry has a documented kind, and each documented name
// behaves as its kind says when spelt with two dashes.
TEST(Grammar, EveryOptionHasItsDocumentedKind) {
    for (const OptionSpec& spec : kOptionTable) {
        const bool documented = std::ranges::any_of(
            kKinds, [&](const KindCase& c) { return c.name == main_name(spec); });
        EXPECT_TRUE(documented) << main_name(spec);
    }
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE(std::string(c.name));
        // Every name is tried in its long spelling, so even "Z" is written "--Z" here.
        const std::string option = "--" + std::string(c.name);
        const std::string name(c.name);
        switch (c.kind) {
            case Kind::flag:
                // A flag prints its own name, refuses any attached value and refuses a second
                // occurrence.
                EXPECT_EQ(outcome(option), name);
                EXPECT_EQ(outcome(option + "=v"),
                          "error: Option '" + name + "' does not take an argument");
                EXPECT_EQ(outcome(option + "|" + option),
                          "error: Option '" + name + "' given more than once");
                break;
            case Kind::value:
                // A value option takes its value attached with "=" or from the next argument, but
                // only once.
                EXPECT_EQ(outcome(option + "=v"), name + "=v");
                EXPECT_EQ(outcome(option + "|v"), name + "=v");
                EXPECT_EQ(outcome(option + "=v|" + option + "=w"),
                          "error: Option '" + name + "' given more than once");
                break;
            case Kind::repeatable_value:
                // A repeatable option keeps every value in the order given, whichever way each is
                // attached.
                EXPECT_EQ(outcome(option + "=v|" + option + "|w"), name + "=v " + name + "=w");
                break;
        }
    }
}

// The arguments use both spellings and both attachment styles, and the queries check presence and
// absence through either name.
TEST(Grammar, ShortAndLongNamesReachTheSameEntry) {
    const std::vector<std::string> args = {"-q", "-Zunstable-options", "--skip", "a"};
    const auto matches = match_options(views(args));
    ASSERT_TRUE(matches);
    EXPECT_TRUE(matches->is_present(option("q")));
    EXPECT_TRUE(matches->is_present(option("quiet")));
    EXPECT_FALSE(matches->is_present(option("h")));
    EXPECT_FALSE(matches->is_present(option("help")));
    EXPECT_EQ(matches->value_of(option("Z")), "unstable-options");
    // An absent value option gives no value from value_of and an empty list from values_of, rather
    // than an error.
    EXPECT_EQ(matches->value_of(option("color")), std::nullopt);
    EXPECT_TRUE(matches->values_of(option("logfile")).empty());
}

// The first value is taken as spelt in the next argument, and the second comes attached with "=";
// both forms count towards values_of.
TEST(Grammar, ValueOfGivesTheFirstOccurrence) {
    const std::vector<std::string> args = {"--skip", "first", "--skip=second"};
    const auto matches = match_options(views(args));
    ASSERT_TRUE(matches);
    EXPECT_EQ(matches->value_of(option("skip")), "first");
    ASSERT_EQ(matches->values_of(option("skip")).size(), 2u);
    EXPECT_EQ(matches->values_of(option("skip"))[1], "second");
}

// A command line of a hundred thousand repeated options and as many filters must go through
// in a moment; a lookup or repetition check that grew with the number of arguments would not.
TEST(Grammar, LongCommandLinesKeepEveryValueInOrder) {
    // Each round adds three arguments: a skip option, its value and a free argument, so values and
    // free arguments each number kCount.
    constexpr std::size_t kCount = 100'000;
    std::vector<std::string> args;
    args.reserve(3 * kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        args.push_back("--skip");
        args.push_back("s" + std::to_string(i));
        args.push_back("f" + std::to_string(i));
    }
    const auto matches = match_options(views(args));
    ASSERT_TRUE(matches);
    ASSERT_TRUE(check_repeated_options(*matches));
    const auto skips = matches->values_of(option("skip"));
    const auto free = matches->free_arguments();
    ASSERT_EQ(skips.size(), kCount);
    ASSERT_EQ(free.size(), kCount);
    // Sampling every 9973rd index checks eleven positions spread over the whole list, enough to
    // catch a shift or a lost value without one check per argument.
    for (std::size_t i = 0; i < kCount; i += 9973) {
        EXPECT_EQ(skips[i], "s" + std::to_string(i));
        EXPECT_EQ(free[i], "f" + std::to_string(i));
    }
}

// Code names options by `option("...")`, looked up while compiling: a name outside the table
// is no constant expression, so a misspelt query does not build.
template <std::size_t N>
struct Name {
    // Holds the literal with its terminating null, so N counts one more than the name's length.
    char text[N];
    // consteval means a Name can only come from a literal while compiling, which is what lets it
    // serve as a template argument below.
    consteval Name(const char (&name)[N]) { std::copy_n(name, N, text); }
    // Drops the null terminator, so Name("help") views "help" with length 4.
    [[nodiscard]] constexpr auto view() const -> std::string_view { return {text, N - 1}; }
};
// A template argument must be a constant expression, so naming this type forces option(...) to be
// evaluated while compiling.
template <std::size_t>
struct ConstantIndex {};
// True only when the lookup is a constant expression; a name outside the table makes the
// requirement fail, so the test reads false instead of breaking the build.
template <Name name>
constexpr bool names_an_option = requires {
    typename ConstantIndex<option(name.view()).index()>;
};

// Short names, long names and the single-letter value option all resolve.
static_assert(names_an_option<"help"> && names_an_option<"h"> && names_an_option<"Z">);
static_assert(names_an_option<"nocapture"> && names_an_option<"shuffle-seed">);
// Names differing only in case, and names that are not in the table, do not resolve.
static_assert(!names_an_option<"nightly"> && !names_an_option<"Help">);
// Names are matched without dashes, and the empty name matches nothing.
static_assert(!names_an_option<""> && !names_an_option<"-h"> && !names_an_option<"--help">);
// Either name of an entry reaches it.
static_assert(option("q").index() == option("quiet").index());
static_assert(option("h").index() == option("help").index());

}  // namespace
