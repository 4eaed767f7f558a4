// Inputs nobody chose kindly, through the real binary: the longest argument and variable the
// kernel passes, a hundred thousand arguments, a search path of ten thousand directories and
// a compiled description that declares the largest sizes but ends early. Each gives its
// documented result in bounded time.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "needs_package.hpp"
#include "temp_dir.hpp"

namespace {

// The kernel refuses a single argument or environment string of 128 KiB or more, NUL included.
constexpr std::size_t kLongestString = 128 * 1024 - 1;

const std::string kEmptyRun =
    "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered "
    "out; finished in <elapsed>\n\n";

// Generous enough for a sanitizer or valgrind build, far below what work growing with the
// square of the input would need.
constexpr auto kTimeLimit = std::chrono::seconds(60);

struct Timed {
    Outcome outcome;
    std::chrono::steady_clock::duration took;
};

auto timed_run(const Invocation& invocation) -> Timed {
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome = run_harness(invocation);
    return {std::move(outcome), std::chrono::steady_clock::now() - start};
}

// The space for arguments is a quarter of the stack limit: raise it so that a hundred
// thousand arguments fit (the kernel still caps that space at 6 MiB).
auto make_room_for_arguments() -> bool {
    rlimit stack{};
    if (::getrlimit(RLIMIT_STACK, &stack) != 0) return false;
    const rlim_t wanted = 64UL << 20;
    if (stack.rlim_cur != RLIM_INFINITY && stack.rlim_cur < wanted) {
        stack.rlim_cur =
            stack.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, stack.rlim_max);
        if (::setrlimit(RLIMIT_STACK, &stack) != 0) return false;
    }
    return stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur >= wanted;
}

TEST(Hostile, LongestArgument) {
    const std::string filter(kLongestString, 'f');
    Timed run = timed_run({.args = {filter}});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(mask_variable_parts(run.outcome.out), kEmptyRun);
    EXPECT_LT(run.took, kTimeLimit);

    const std::string option = "--" + std::string(kLongestString - 2, 'o');
    run = timed_run({.args = {"--list", option}});
    EXPECT_EQ(run.outcome.status, 101);
    EXPECT_EQ(run.outcome.out, "");
    EXPECT_EQ(run.outcome.err, "error: Unrecognized option: '" + option.substr(2) + "'\n");

    // Far longer than the 512 bytes of a one-write report: written in pieces, whole.
    const std::string invalid = std::string(kLongestString - 1, 'a') + "\xff";
    run = timed_run({.args = {"--help", invalid}});
    EXPECT_EQ(run.outcome.status, 101);
    EXPECT_EQ(run.outcome.out, "");
    const std::string tail = "\"" + invalid.substr(0, invalid.size() - 1) + "\\xFF\"\n";
    const std::string err = mask_variable_parts(run.outcome.err);
    EXPECT_TRUE(err.starts_with("\nthread 'main' (<pid>) panicked at <location>:\n"))
        << err.substr(0, 200);
    const std::size_t end = err.find(tail);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(err.substr(end + tail.size()),
              "note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace\n");
}

TEST(Hostile, LongestVariableValues) {
    const std::string value(kLongestString - 20, '7');
    // A number far too large for the thread count, and every other kind of long value: the
    // fatal report quotes it whole; a long TERM or TERMINFO finds no description.
    Timed run = timed_run({.env = {"HARNESS_THREADS=" + value}});
    EXPECT_EQ(run.outcome.status, 101);
    EXPECT_EQ(run.outcome.out, "");
    EXPECT_NE(run.outcome.err.find("\nHARNESS_THREADS is `" + value +
                                   "`, should be a positive integer.\n"),
              std::string::npos);

    run = timed_run({.args = {"--color", "always"},
                     .env = {"TERM=" + value, "TERMINFO=/" + value, "HARNESS_NOCAPTURE=" + value,
                             "HOME=" + value, "MSYSCON=" + value}});
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(mask_variable_parts(run.outcome.out), kEmptyRun);
    EXPECT_EQ(run.outcome.err, "");
    EXPECT_LT(run.took, kTimeLimit);
}

TEST(Hostile, AHundredThousandArgumentsInBoundedTime) {
    if (!make_room_for_arguments())
        GTEST_SKIP() << "the stack limit leaves no room for the arguments";
    constexpr int kCount = 100'000;
    std::vector<std::string> filters;
    std::vector<std::string> skips;
    for (int i = 0; i < kCount; ++i) {
        filters.push_back("f" + std::to_string(i));
        skips.push_back("--skip");
        skips.push_back("s" + std::to_string(i));
    }
    for (const auto& args : {filters, skips}) {
        const Timed run = timed_run({.args = args});
        EXPECT_EQ(run.outcome.status, 0);
        EXPECT_EQ(mask_variable_parts(run.outcome.out), kEmptyRun);
        EXPECT_EQ(run.outcome.err, "");
        EXPECT_LT(run.took, kTimeLimit);
    }
    // The repetition check names the first repeated flag however many values precede it.
    skips.push_back("--exact");
    skips.push_back("--exact");
    const Outcome repeated = run_harness({.args = skips});
    EXPECT_EQ(repeated.status, 101);
    EXPECT_EQ(repeated.err, "error: Option 'exact' given more than once\n");
}

TEST(Hostile, TenThousandSearchDirectories) {
    if (::access("/lib/terminfo/x/xterm-256color", R_OK) != 0) {
        GTEST_SKIP() << needs_package("ncurses-base", "the xterm-256color description");
    }
    std::string dirs;
    for (int i = 0; i < 9'999; ++i) dirs += "/n" + std::to_string(i) + ":";
    dirs += "/lib/terminfo";
    const Invocation direct{.args = {"--color", "always"},
                            .env = {"TERM=xterm-256color", "TERMINFO_DIRS=/lib/terminfo"}};
    const Outcome expected = run_harness(direct);
    ASSERT_NE(expected.out.find('\x1b'), std::string::npos);

    Invocation searched = direct;
    searched.env = {"TERM=xterm-256color", "TERMINFO_DIRS=" + dirs};
    const Timed run = timed_run(searched);
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_EQ(mask_variable_parts(run.outcome.out), mask_variable_parts(expected.out));
    EXPECT_LT(run.took, kTimeLimit);
}

// A header that declares the largest sizes the format allows, over a body of a few bytes:
// no description (so no colour), and nothing is read or allocated beyond the file.
TEST(Hostile, LargestDeclaredSizesOverATruncatedBody) {
    const TempDir dir;
    ::mkdir(dir.file("h").c_str(), 0755);
    for (const std::string& magic : {std::string("\x1a\x01", 2), std::string("\x1e\x02", 2)}) {
        SCOPED_TRACE(magic == "\x1a\x01" ? "legacy" : "extended");
        std::string header = magic;
        for (const int field : {32767, 44, 39, 414, 32767}) {
            header += static_cast<char>(field & 0xff);
            header += static_cast<char>(field >> 8);
        }
        write_file(dir.file("h/hostile"), header + "hostile|names");
        const Timed run = timed_run(
            {.args = {"--color", "always"}, .env = {"TERM=hostile", "TERMINFO=" + dir.path()}});
        EXPECT_EQ(run.outcome.status, 0);
        EXPECT_EQ(mask_variable_parts(run.outcome.out), kEmptyRun);
        EXPECT_EQ(run.outcome.err, "");
        EXPECT_LT(run.took, kTimeLimit);
    }
}

// The largest description the compiled format allows, in the extended-number format: names
// of 32,767 bytes with their terminator, 44 booleans, the alignment byte, 39 four-byte
// numbers, 414 string offsets and a string table of 32,767 bytes, 66,575 bytes in all. The
// last string of the table, setaf, ends with the file's last byte.
auto largest_description() -> std::string {
    std::string out;
    const auto put16 = [&](std::uint32_t value) {
        out += static_cast<char>(value & 0xFF);
        out += static_cast<char>(value >> 8 & 0xFF);
    };
    put16(01036);
    for (const std::uint32_t field : {32767, 44, 39, 414, 32767}) put16(field);
    std::string names = "largest|";
    names.resize(32766, 'n');
    out += names;
    out += '\0';
    out.append(44, '\0');
    out += '\0';  // names and booleans take an odd number of bytes
    for (std::uint32_t i = 0; i < 39; ++i) {
        const std::uint32_t value = i == 13 ? 8 : 0xFFFF'FFFF;  // colors
        put16(value & 0xFFFF);
        put16(value >> 16);
    }
    const std::string sgr0 = "\x1b[0m";
    const std::string setab = "\x1b[4%p1%dm";
    const std::string setaf = "\x1b[3%p1%dm";
    std::string table = sgr0 + '\0' + setab + '\0';
    table.resize(32767 - setaf.size() - 1, 'f');
    const auto setaf_at = static_cast<std::uint32_t>(table.size());
    table += setaf + '\0';
    const auto setab_at = static_cast<std::uint32_t>(sgr0.size() + 1);
    // Offsets of sgr0 (39), setaf (359) and setab (360); every other string is absent.
    for (std::uint32_t i = 0; i < 414; ++i) {
        put16(i == 39 ? 0 : i == 359 ? setaf_at : i == 360 ? setab_at : 0xFFFF);
    }
    return out + table;
}

// Read whole, the description colours "ok"; a reader that stopped even one byte short
// would lose setaf's terminator, find no description and write no colour at all.
TEST(Hostile, LargestLegalDescriptionIsReadWhole) {
    const std::string description = largest_description();
    ASSERT_EQ(description.size(), 66'575U);
    const TempDir dir;
    ::mkdir(dir.file("l").c_str(), 0755);
    write_file(dir.file("l/largest"), description);
    const Outcome outcome = run_harness(
        {.args = {"--color", "always"}, .env = {"TERM=largest", "TERMINFO=" + dir.path()}});
    EXPECT_EQ(outcome.status, 0);
    std::string coloured = kEmptyRun;
    coloured.replace(coloured.find("ok."), 2, "\x1b[32mok\x1b[0m");
    EXPECT_EQ(mask_variable_parts(outcome.out), coloured);
    EXPECT_EQ(outcome.err, "");
}

}  // namespace
