#include "cli/help.hpp"

#include <array>
#include <cstddef>

#include "base/fill.hpp"
#include "base/utf8.hpp"
#include "cli/option_table.hpp"

namespace {

// Descriptions start in this column; a row whose names reach it puts its description on
// the next line instead.
constexpr std::size_t kDescriptionColumn = 24;
// Longest output line of a description, not counting the indent.
constexpr std::size_t kDescriptionWidth = 54;

constexpr std::string_view kUsageLine = "Usage: {} [OPTIONS] [FILTERS...]";

constexpr std::string_view kClosingText =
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
    "\n";

// How a test is marked in the test source, and what the marking means. Explanation lines
// are separated by line breaks and laid out under one another.
struct Marking {
    std::string_view name;
    std::string_view explanation;
};

constexpr std::array<Marking, 4> kMarkings{{
    {"HARNESS_TEST", "Registers a test: a body that takes no arguments."},
    {"HARNESS_BENCH",
     "Registers a benchmark: a body that takes one argument,\n"
     "the bencher that times the code it runs."},
    {"should_panic",
     "Marks a test that passes only when it stops with a\n"
     "failure. When given an expected message, the failure\n"
     "text must contain it."},
    {"ignored",
     "Marks a test as ignored: it is skipped in normal runs.\n"
     "Run it with --ignored or --include-ignored."},
}};

// Explanations of the markings start in this column, after the marking and " - ".
constexpr std::size_t kExplanationColumn = 24;

constexpr auto markings_fit() -> bool {
    for (const Marking& marking : kMarkings) {
        if (4 + marking.name.size() + 2 + 3 > kExplanationColumn) return false;
    }
    return true;
}
static_assert(markings_fit());

// The Unicode White_Space property.
auto is_white_space(char32_t c) -> bool {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Packs the words of every description line greedily into output lines of at most
// kDescriptionWidth bytes and appends them to `row`, joined by a line break and the indent.
// Each description line starts a new output line; indentation and runs of white space
// disappear, and a line without words produces nothing.
void append_description(std::string& row, std::string_view description) {
    bool first_output_line = true;
    std::size_t line_length = 0;
    auto start_output_line = [&] {
        if (!first_output_line) row.append("\n").append(kDescriptionColumn, ' ');
        first_output_line = false;
        line_length = 0;
    };

    bool line_has_words = false;
    std::size_t position = 0;
    while (position < description.size()) {
        if (description[position] == '\n') {
            line_has_words = false;
            ++position;
            continue;
        }
        // The descriptions are the program's own text, well-formed UTF-8.
        const Utf8Sequence at = decode_utf8(description.substr(position));
        if (at.valid && is_white_space(at.code_point)) {
            position += at.length;
            continue;
        }
        std::size_t end = position;
        while (end < description.size()) {
            const Utf8Sequence next = decode_utf8(description.substr(end));
            if (next.valid && is_white_space(next.code_point)) break;
            end += next.length;
        }
        const std::string_view word = description.substr(position, end - position);
        position = end;

        // A word longer than a whole line still goes on a line of its own.
        if (!line_has_words || line_length + 1 + word.size() > kDescriptionWidth) {
            start_output_line();
        } else {
            row.push_back(' ');
            ++line_length;
        }
        line_has_words = true;
        row.append(word);
        line_length += word.size();
    }
}

// The short-name column is laid out only when a listed option fills it.
constexpr auto any_short_name() -> bool {
    for (const OptionSpec& spec : kOptionTable) {
        if (spec.visibility == Visibility::shown && !spec.short_name.empty()) return true;
    }
    return false;
}

void append_markings(std::string& out) {
    for (const Marking& marking : kMarkings) {
        const std::size_t line_start = out.size();
        out.append("    `").append(marking.name).append("`");
        out.append(kExplanationColumn - 3 - (out.size() - line_start), ' ').append(" - ");
        std::string_view rest = marking.explanation;
        for (;;) {
            const std::size_t line_end = rest.find('\n');
            out.append(rest.substr(0, line_end)).append("\n");
            if (line_end == std::string_view::npos) break;
            rest.remove_prefix(line_end + 1);
            out.append(kExplanationColumn, ' ');
        }
    }
}

}  // namespace

auto option_row(const OptionSpec& spec) -> std::string {
    std::string row = "    ";
    if (!spec.short_name.empty()) {
        row.append("-").append(spec.short_name).append(spec.long_name.empty() ? " " : ", ");
    } else if (any_short_name()) {
        row.append("    ");
    }
    if (!spec.long_name.empty()) row.append("--").append(spec.long_name).append(" ");
    if (spec.arg == ArgKind::required) row.append(spec.hint);

    if (row.size() < kDescriptionColumn) {
        row.append(kDescriptionColumn - row.size(), ' ');
    } else {
        row.append("\n").append(kDescriptionColumn, ' ');
    }
    append_description(row, spec.description);
    return row;
}

auto help_text(std::string_view program_path) -> std::string {
    std::string out;
    out.reserve(4096);
    out.append(fill(kUsageLine, {program_path}));
    out.append("\n\nOptions:\n");
    for (const OptionSpec& spec : kOptionTable) {
        if (spec.visibility == Visibility::shown) out.append(option_row(spec)).append("\n");
    }
    out.append("\n\n").append(kClosingText);
    append_markings(out);
    return out;
}
