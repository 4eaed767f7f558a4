#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "base/variable_names.hpp"

enum class ArgKind { none, required };
enum class Occurrence { at_most_once, repeatable };
// Whether the help lists the option. A hidden option is still accepted on the command line
// and still takes part in the repeated-option check.
enum class Visibility { shown, hidden };

// One option the program accepts. At least one of the two names is set; when both are,
// the long name is the main name (the one messages use) and the short name its alias.
struct OptionSpec {
    std::string_view short_name, long_name, hint, description;
    ArgKind arg;
    Occurrence occurrence;
    Visibility visibility = Visibility::shown;
};

// The descriptions of the time options name the time-limit variables, so they are spelled
// out line by line; every line but the first carries the twelve-space indent that the help
// layout throws away again.
inline constexpr std::string_view kReportTimeDescription =
    "Show execution time of each test.\n"
    "\n"
    "            Threshold values for colorized output can be configured via\n"
    "            `HARNESS_UNIT_TIME`, `HARNESS_INTEGRATION_TIME` and\n"
    "            `HARNESS_DOC_TIME` environment variables.\n"
    "\n"
    "            Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "            Durations must be specified in milliseconds, e.g. `500,2000` means that "
    "the warn time\n"
    "            is 0.5 seconds, and the critical time is 2 seconds.\n"
    "\n"
    "            Not available for --format=terse";

inline constexpr std::string_view kEnsureTimeDescription =
    "Treat excess of the test execution time limit as error.\n"
    "\n"
    "            Threshold values for this option can be configured via\n"
    "            `HARNESS_UNIT_TIME`, `HARNESS_INTEGRATION_TIME` and\n"
    "            `HARNESS_DOC_TIME` environment variables.\n"
    "\n"
    "            Expected format of environment variable is `VARIABLE=WARN_TIME,CRITICAL_TIME`.\n"
    "\n"
    "            `CRITICAL_TIME` here means the limit that should not be exceeded by test.\n"
    "            ";

// Every option, in the order of the help rows and of the repeated-option check.
// clang-format off
inline constexpr std::array<OptionSpec, 24> kOptionTable{{
    {"", "include-ignored", "", "Run ignored and not ignored tests", ArgKind::none,
     Occurrence::at_most_once},
    {"", "ignored", "", "Run only ignored tests", ArgKind::none, Occurrence::at_most_once},
    {"", "force-run-in-process", "", "Forces tests to run in-process when panic=abort",
     ArgKind::none, Occurrence::at_most_once},
    {"", "exclude-should-panic", "", "Excludes tests marked as should_panic", ArgKind::none,
     Occurrence::at_most_once},
    {"", "test", "", "Run tests and not benchmarks", ArgKind::none, Occurrence::at_most_once},
    {"", "bench", "", "Run benchmarks instead of tests", ArgKind::none, Occurrence::at_most_once},
    {"", "list", "", "List all tests and benchmarks", ArgKind::none, Occurrence::at_most_once},
    {"", "fail-fast", "", "Don't start new tests after the first failure", ArgKind::none,
     Occurrence::at_most_once},
    {"h", "help", "", "Display this message", ArgKind::none, Occurrence::at_most_once},
    {"", "logfile", "PATH", "Write logs to the specified file (deprecated)", ArgKind::required,
     Occurrence::at_most_once},
    {"", "no-capture", "", "don't capture stdout/stderr of each task, allow printing directly",
     ArgKind::none, Occurrence::at_most_once},
    {"", "test-threads", "n_threads", "Number of threads used for running tests in parallel",
     ArgKind::required, Occurrence::at_most_once},
    {"", "skip", "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple times)",
     ArgKind::required, Occurrence::repeatable},
    {"q", "quiet", "",
     "Display one character per test instead of one line. Alias to --format=terse",
     ArgKind::none, Occurrence::at_most_once},
    {"", "exact", "", "Exactly match filters rather than by substring", ArgKind::none,
     Occurrence::at_most_once},
    {"", "color", "auto|always|never",
     "Configure coloring of output:\n"
     "            auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "            always = always colorize output;\n"
     "            never  = never colorize output;",
     ArgKind::required, Occurrence::at_most_once},
    {"", "format", "pretty|terse|json|junit",
     "Configure formatting of output:\n"
     "            pretty = Print verbose output;\n"
     "            terse  = Display one character per test;\n"
     "            json   = Output a json document;\n"
     "            junit  = Output a JUnit document",
     ArgKind::required, Occurrence::at_most_once},
    {"", "show-output", "", "Show captured stdout of successful tests", ArgKind::none,
     Occurrence::at_most_once},
    {"Z", "", "unstable-options",
     "Enable nightly-only flags:\n"
     "            unstable-options = Allow use of experimental features",
     ArgKind::required, Occurrence::at_most_once},
    {"", "report-time", "", kReportTimeDescription, ArgKind::none, Occurrence::at_most_once},
    {"", "ensure-time", "", kEnsureTimeDescription, ArgKind::none, Occurrence::at_most_once},
    {"", "shuffle", "", "Run tests in random order", ArgKind::none, Occurrence::at_most_once},
    {"", "shuffle-seed", "SEED",
     "Run tests in random order; seed the random number generator with SEED",
     ArgKind::required, Occurrence::at_most_once},
    {"", "nocapture", "", "Deprecated, use `--no-capture`", ArgKind::none,
     Occurrence::at_most_once, Visibility::hidden},
}};
// clang-format on

// The name messages use for an entry: its long name, or its short name when it has none.
[[nodiscard]] constexpr auto main_name(const OptionSpec& spec) -> std::string_view {
    return spec.long_name.empty() ? spec.short_name : spec.long_name;
}

// The entry an option name denotes: main names are compared first, in table order, then
// aliases. Short names are one character and long names at least two, so a one-byte name
// can only be a short name and any other only a long one; the empty name is no option.
[[nodiscard]] constexpr auto find_option(std::string_view name) -> std::optional<std::size_t> {
    // Runs once per option on the command line: the length and first byte rule out nearly
    // every row before a full comparison.
    for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
        const std::string_view main = main_name(kOptionTable[i]);
        if (main.size() == name.size() && main.front() == name.front() && main == name) return i;
    }
    for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
        const OptionSpec& spec = kOptionTable[i];
        if (!spec.long_name.empty() && !spec.short_name.empty() && spec.short_name == name) {
            return i;
        }
    }
    return std::nullopt;
}

// The entry whose short name is `name` (one character of a short-option cluster).
[[nodiscard]] constexpr auto find_short_option(std::string_view name)
    -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < kOptionTable.size(); ++i) {
        if (!kOptionTable[i].short_name.empty() && kOptionTable[i].short_name == name) return i;
    }
    return std::nullopt;
}

// An entry of kOptionTable as code names it: `option("help")`. The name is looked up while
// compiling, so a name that is not in the table does not compile, and a query at run time is
// an index.
class OptionId {
public:
    [[nodiscard]] constexpr auto index() const -> std::size_t { return index_; }

private:
    explicit constexpr OptionId(std::size_t index) : index_(index) {}
    friend consteval auto option(std::string_view name) -> OptionId;
    friend consteval auto all_option_ids() -> std::array<OptionId, kOptionTable.size()>;

    std::size_t index_;
};

// Not constexpr, so that reaching it makes the lookup below a compile error, whose message
// names this function.
inline void option_name_not_in_table() {}

// The entry that a short or long name denotes, by the lookup of the command line.
[[nodiscard]] consteval auto option(std::string_view name) -> OptionId {
    const auto index = find_option(name);
    if (!index) option_name_not_in_table();
    return OptionId(*index);
}

[[nodiscard]] consteval auto all_option_ids() -> std::array<OptionId, kOptionTable.size()> {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<OptionId, sizeof...(I)>{OptionId(I)...};
    }
    (std::make_index_sequence<kOptionTable.size()>());
}

// Every entry's id in table order, for the code that walks the whole table.
inline constexpr std::array<OptionId, kOptionTable.size()> kOptionIds = all_option_ids();

// The name messages use for the entry, as the table spells it.
[[nodiscard]] constexpr auto main_name(OptionId id) -> std::string_view {
    return main_name(kOptionTable[id.index()]);
}

namespace option_table_checks {

// The lookup above and the help layout rely on these shapes of the names.
constexpr auto names_are_well_formed() -> bool {
    for (const OptionSpec& spec : kOptionTable) {
        if (spec.short_name.empty() && spec.long_name.empty()) return false;
        if (spec.short_name.size() > 1 || spec.long_name.size() == 1) return false;
        if ((spec.arg == ArgKind::none) != spec.hint.empty()) return false;
    }
    return true;
}
static_assert(names_are_well_formed());

// The time options document the variables by name; renaming one must not leave them stale.
constexpr auto names_time_variables(std::string_view description) -> bool {
    return description.find(kUnitTimeVariable) != std::string_view::npos &&
           description.find(kIntegrationTimeVariable) != std::string_view::npos &&
           description.find(kDocTimeVariable) != std::string_view::npos;
}
static_assert(names_time_variables(kReportTimeDescription));
static_assert(names_time_variables(kEnsureTimeDescription));

}  // namespace option_table_checks
