// Differential test of expand_capability against ncurses' tiparm, the expansion every
// terminal program on the system uses: first on the colour and reset strings of every
// description in the system's terminfo database, then on generated programs.
//
// Where the two differ on purpose, ours is the documented behaviour, and the generated
// programs stay away from the construct:
//
//   construct            ours                         ncurses 6.4
//   %s, %l               errors (no string values)    take the parameter as a char*
//   %:+ (sign flag)      a format flag; with a        the + operator
//                        precision the sign counts
//   %A %O %!             "true" means greater than 0  "true" means not 0
//   %0 in a width        a width digit (blanks)       printf's zero-padding flag
//   %.0d, %.d of 0       the digit 0                  nothing, as printf does
//   %#o of 0             00                           0, as printf does
//   %i                   adds 1 every time            adds 1 the first time only
//   a popping operator   "stack is empty"             pops a 0 (the database test
//   on an empty stack                                 checks that this is all that differs)
//   the stack            as deep as the string        20 values, later pushes are lost
//   %{ above 2^31-1      "int constant too large"     wraps
//   unknown operators    an error                     dropped
//   -2147483648 / -1     wraps around                 traps (SIGFPE)
//   static variables     the caller's, fresh for      kept from one call to the next,
//   A to Z               each expansion               so the test zeroes them first
//
// Both give the byte 0x80 for %c of 0, 0 for division or remainder by 0, and copy $<..>
// padding unchanged. tiparm returns a C string, so only our bytes up to the first 0 byte can
// be compared (%c of 256 gives a 0 byte).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/debug_text.hpp"
#include "needs_package.hpp"
#include "term/expand.hpp"

// Last: <term.h> defines a macro for every capability name.
#include <term.h>

namespace {

using Params = std::array<std::int32_t, 9>;

auto ours(std::string_view program, const Params& params)
    -> std::expected<std::string, std::string> {
    Variables variables;
    return expand_capability(program, params, variables);
}

// ncurses keeps static variables from call to call; zero them so that it starts as we do.
void zero_ncurses_static_variables() {
    std::string program;
    for (char name = 'A'; name <= 'Z'; ++name) program += std::string("%{0}%P") + name;
    tiparm(program.c_str());
}

auto theirs(const std::string& program, const Params& p) -> std::optional<std::string> {
    zero_ncurses_static_variables();
    const char* const result =
        tiparm(program.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
    if (result == nullptr) return std::nullopt;
    return std::string(result);
}

auto up_to_nul(const std::string& bytes) -> std::string {
    return bytes.substr(0, bytes.find('\0'));
}

struct Mismatch {
    std::string where;
    std::string program;
    Params params;
    std::string ours;
    std::string theirs;
};

auto describe(const Mismatch& m) -> std::string {
    std::string text = m.where + ": " + debug_text(m.program) + " with";
    for (const std::int32_t p : m.params) text += " " + std::to_string(p);
    return text + "\n  ours:    " + m.ours + "\n  ncurses: " + m.theirs;
}

// Compares one expansion; a failure of ours counts as a mismatch, since nothing given to
// this function is meant to fail.
auto compare(const std::string& program, const Params& params) -> std::optional<Mismatch> {
    const auto mine = ours(program, params);
    const auto other = theirs(program, params);
    const std::string mine_text = mine ? debug_text(up_to_nul(*mine)) : "error " + mine.error();
    const std::string other_text = other ? debug_text(*other) : "no result";
    if (mine && other && up_to_nul(*mine) == *other) return std::nullopt;
    return Mismatch{"", program, params, mine_text, other_text};
}

void report(const std::vector<Mismatch>& mismatches, std::size_t compared) {
    EXPECT_TRUE(mismatches.empty())
        << mismatches.size() << " of " << compared << " expansions differ, the first:\n"
        << (mismatches.empty() ? "" : describe(mismatches.front()));
    for (std::size_t i = 1; i < std::min<std::size_t>(mismatches.size(), 10); ++i) {
        ADD_FAILURE() << describe(mismatches[i]);
    }
}

// ncurses pops a 0 from an empty stack where we fail with "stack is empty" (a few descriptions
// do pop too often). With zeros under the stack ours must then give exactly what ncurses gave.
auto only_the_empty_stack_differs(const std::string& program, const Params& params) -> bool {
    const auto mine = ours(program, params);
    if (mine || mine.error() != "stack is empty") return false;
    std::string zeros;
    for (int i = 0; i < 20; ++i) zeros += "%{0}";
    const auto padded = ours(zeros + program, params);
    const auto other = theirs(program, params);
    return padded && other && up_to_nul(*padded) == *other;
}

// ---- The system's terminfo database ---------------------------------------------------------

struct Description {
    std::string directory;
    std::string name;
};

// Every compiled description once, whatever number of names (links) it has.
auto system_descriptions() -> std::vector<Description> {
    std::vector<Description> found;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        DIR* const top = opendir(directory);
        if (top == nullptr) continue;
        while (const dirent* letter = readdir(top)) {
            if (letter->d_name[0] == '.') continue;
            const std::string sub = std::string(directory) + "/" + letter->d_name;
            DIR* const inner = opendir(sub.c_str());
            if (inner == nullptr) continue;
            while (const dirent* entry = readdir(inner)) {
                if (entry->d_name[0] == '.') continue;
                struct stat info {};
                if (stat((sub + "/" + entry->d_name).c_str(), &info) != 0) continue;
                if (!S_ISREG(info.st_mode) || !seen.insert({info.st_dev, info.st_ino}).second) {
                    continue;
                }
                found.push_back({directory, entry->d_name});
            }
            closedir(inner);
        }
        closedir(top);
    }
    return found;
}

// The parameters each capability is expanded with for the colour numbers 0 to 15: the colour
// itself for setaf and setab (and, harmlessly, for the strings without parameters); for sgr
// its nine attribute switches, a different pattern for each number.
auto database_params(std::string_view capability, std::int32_t colour) -> Params {
    Params params{colour};
    if (capability == "sgr") {
        for (std::size_t i = 0; i < params.size(); ++i) params[i] = (colour >> (i % 4)) & 1;
        params[8] = colour >= 8;
    }
    return params;
}

// A string with %s or %l would make ncurses read an int parameter as a char*; ours fails on it.
auto uses_string_operators(std::string_view program) -> bool {
    for (std::size_t i = 0; i + 1 < program.size(); ++i) {
        if (program[i] != '%') continue;
        if (program[i + 1] == 's' || program[i + 1] == 'l') return true;
        ++i;
    }
    return false;
}

auto joined(const std::set<std::string>& names) -> std::string {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

TEST(ExpandOracle, AgreesWithNcursesOnTheSystemDatabase) {
    const std::vector<Description> descriptions = system_descriptions();
    // ncurses-base alone holds some forty descriptions; the comparison means something only
    // over the whole database.
    if (descriptions.size() <= 100) {
        GTEST_SKIP() << needs_package("ncurses-term", "the whole terminfo database; " +
                                                          std::to_string(descriptions.size()) +
                                                          " descriptions here");
    }
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);

    std::vector<Mismatch> mismatches;
    std::size_t compared = 0;
    std::set<std::string> dropped;
    std::set<std::string> popping_too_often;
    std::set<std::string> with_strings;
    for (const Description& d : descriptions) {
        setenv("TERMINFO", d.directory.c_str(), 1);
        // setupterm refuses hardcopy descriptions ("lpr") for curses but keeps what it read,
        // which is compared all the same; generic ones ("unknown") it drops.
        set_curterm(nullptr);
        int status = 0;
        setupterm(d.name.c_str(), null_fd, &status);
        if (cur_term == nullptr) {
            dropped.insert(d.name);
            continue;
        }
        for (const char* capability : {"setaf", "setab", "sgr0", "sgr", "op"}) {
            const char* const value = tigetstr(capability);
            if (value == nullptr || value == reinterpret_cast<const char*>(-1)) continue;
            const std::string program = value;
            if (uses_string_operators(program)) {
                with_strings.insert(d.name + " " + capability);
                continue;
            }
            for (std::int32_t colour = 0; colour < 16; ++colour) {
                ++compared;
                const Params params = database_params(capability, colour);
                if (auto m = compare(program, params)) {
                    if (only_the_empty_stack_differs(program, params)) {
                        popping_too_often.insert(d.name + " " + capability);
                        continue;
                    }
                    m->where = d.directory + "/" + d.name + " " + capability;
                    mismatches.push_back(std::move(*m));
                }
            }
        }
        del_curterm(cur_term);
    }
    close(null_fd);
    unsetenv("TERMINFO");
    EXPECT_LE(dropped.size(), descriptions.size() / 100) << joined(dropped);
    EXPECT_GT(compared, 10000u);
    report(mismatches, compared);
    RecordProperty("popping_from_an_empty_stack", joined(popping_too_often));
    RecordProperty("using_string_operators", joined(with_strings));
    RecordProperty("dropped_by_setupterm", joined(dropped));
}

// ---- Generated programs ---------------------------------------------------------------------

// Writes programs from the operators and formats on which the two agree by definition (see the
// table at the top). Every statement leaves the stack as it found it, and no expression is
// deeper than ncurses' stack of 20.
class ProgramWriter {
public:
    explicit ProgramWriter(std::uint32_t seed) : random_(seed) {}

    auto program() -> std::string {
        incremented_ = false;
        std::string text;
        const int statements = pick(1, 6);
        for (int i = 0; i < statements; ++i) text += statement(3);
        return text;
    }

    auto params() -> Params {
        Params params{};
        for (std::int32_t& p : params) p = number();
        return params;
    }

private:
    auto pick(int low, int high) -> int {
        return std::uniform_int_distribution(low, high)(random_);
    }

    auto number() -> std::int32_t {
        switch (pick(0, 5)) {
            case 0:
                return std::numeric_limits<std::int32_t>::min();
            case 1:
                return std::numeric_limits<std::int32_t>::max();
            case 2:
                return pick(-300, -1);
            case 3:
                return static_cast<std::int32_t>(random_());
            default:
                return pick(0, 300);
        }
    }

    auto constant() -> std::string {
        const std::int32_t value =
            pick(0, 3) == 0 ? std::numeric_limits<std::int32_t>::max() : pick(0, 1000);
        return "%{" + std::to_string(value) + "}";
    }

    auto leaf() -> std::string {
        switch (pick(0, 3)) {
            case 0:
                return constant();
            case 1:
                return std::string("%'") + static_cast<char>(pick(32, 126)) + "'";
            case 2:
                return std::string("%g") + "AaBb"[pick(0, 3)];
            default:
                return "%p" + std::to_string(pick(1, 9));
        }
    }

    // A value that is never negative: the operands of A, O and !, and every divisor, which
    // also keeps -2147483648 / -1 away from ncurses.
    auto not_negative(int depth) -> std::string {
        switch (pick(0, 2)) {
            case 0:
                return constant();
            case 1:
                return expression(depth) + "%{65535}%&";
            default:
                return expression(depth) + expression(depth) + "%" + "=<>"[pick(0, 2)];
        }
    }

    auto expression(int depth) -> std::string {
        if (depth == 0 || pick(0, 2) == 0) return leaf();
        switch (pick(0, 5)) {
            case 0:
                return expression(depth - 1) + "%~";
            case 1:
                return not_negative(depth - 1) + "%!";
            case 2:
                return not_negative(depth - 1) + not_negative(depth - 1) + "%" + "AO"[pick(0, 1)];
            case 3:
                return expression(depth - 1) + not_negative(depth - 1) + "%" + "/m"[pick(0, 1)];
            default: {
                constexpr std::string_view kOperators = "+-*&|^=<>";
                return expression(depth - 1) + expression(depth - 1) + "%" +
                       kOperators[pick(0, static_cast<int>(kOperators.size()) - 1)];
            }
        }
    }

    // %[flags][width][.precision]conversion without the sign flag, without a leading 0 in the
    // width, without precision 0, and %#o only with a precision of 2 or more.
    auto format() -> std::string {
        constexpr std::string_view kConversions = "doxX";
        const char conversion = kConversions[pick(0, 3)];
        std::string flags;
        if (pick(0, 1) == 0) flags += '-';
        if (pick(0, 2) == 0) flags += '#';
        if (pick(0, 2) == 0) flags += ' ';
        const int width = pick(0, 2) == 0 ? 0 : pick(1, 20);
        int precision = pick(0, 1) == 0 ? 0 : pick(1, 15);
        if (conversion == 'o' && flags.find('#') != std::string::npos) precision = pick(2, 15);
        if (flags.empty() && width == 0 && precision == 0) return std::string("%") + conversion;
        std::string text = flags.empty() || flags[0] == '-' ? "%:" : "%";
        text += flags;
        if (width > 0) text += std::to_string(width);
        if (precision > 0) text += "." + std::to_string(precision);
        return text + conversion;
    }

    auto text() -> std::string {
        constexpr std::array<std::string_view, 6> kTexts = {"\x1b[", ";",   "m",
                                                            "$<2>",  "abc", "\x7f"};
        return std::string(kTexts[pick(0, static_cast<int>(kTexts.size()) - 1)]);
    }

    auto statement(int depth) -> std::string {
        switch (pick(0, depth > 0 ? 9 : 6)) {
            case 0:
                return text();
            case 1:
                return "%%";
            case 2:
                if (std::exchange(incremented_, true)) return "%%";
                return "%i";
            case 3:
                return expression(3) + "%P" + "AaBb"[pick(0, 3)];
            case 4:
                return expression(3) + "%c";
            case 5:
                return expression(3) + format();
            case 6:
                return expression(3) + "%d";
            default:
                return conditional(depth - 1);
        }
    }

    auto block(int depth) -> std::string {
        std::string text;
        const int statements = pick(0, 3);
        for (int i = 0; i < statements; ++i) text += statement(depth);
        return text;
    }

    // %? c %t then [%e c %t then]... [%e else] %;
    auto conditional(int depth) -> std::string {
        std::string text = "%?" + expression(2) + "%t" + block(depth);
        for (int arms = pick(0, 2); arms > 0; --arms) {
            text += "%e" + expression(2) + "%t" + block(depth);
        }
        if (pick(0, 1) == 0) text += "%e" + block(depth);
        return text + "%;";
    }

    std::mt19937 random_;
    bool incremented_ = false;  // ncurses adds 1 to p1 and p2 for the first %i only
};

TEST(ExpandOracle, AgreesWithNcursesOnGeneratedPrograms) {
    constexpr int kPrograms = 5000;
    constexpr int kParamSets = 3;
    ProgramWriter writer(20240611);
    std::vector<Mismatch> mismatches;
    std::size_t compared = 0;
    for (int i = 0; i < kPrograms; ++i) {
        const std::string program = writer.program();
        for (int k = 0; k < kParamSets; ++k) {
            ++compared;
            if (auto m = compare(program, writer.params())) {
                m->where = "program " + std::to_string(i);
                mismatches.push_back(std::move(*m));
            }
        }
    }
    report(mismatches, compared);
}

}  // namespace
