// Colour through the real terminal database: a pty, a file and a tmux pane, with the
// terminal's own capability strings (ncurses' tput is the oracle for their expansion).

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "needs_package.hpp"
#include "temp_dir.hpp"

namespace {

const std::string kFixtures = std::string(HARNESS_SOURCE_DIR) + "/tests/e2e/terminfo/compiled";
const std::string kPrefix = "\nrunning 0 tests\n\ntest result: ";
const std::string kSuffix =
    ". 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out; finished in <elapsed>\n\n";

// What ncurses' tput prints for a capability of a terminal.
auto tput(const std::string& term, const std::string& capability) -> std::string {
    const std::string command = "env -i TERM=" + term + " tput " + capability;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 256> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
        out.append(buffer.data(), got);
    }
    return out;
}

auto has_description(const std::string& term) -> bool {
    for (const char* dir : {"/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"}) {
        if (::access((std::string(dir) + "/" + term[0] + "/" + term).c_str(), R_OK) == 0)
            return true;
    }
    return false;
}

class Colour : public ::testing::Test {
protected:
    void SetUp() override {
        if (!has_description("xterm-256color"))
            GTEST_SKIP() << needs_package("ncurses-base", "the xterm-256color description");
    }
    const std::string green_ok_ =
        tput("xterm-256color", "setaf 2") + "ok" + tput("xterm-256color", "sgr0");
};

TEST_F(Colour, OkInTheTerminalsOwnGreenOnAPty) {
    const Outcome outcome =
        run_harness({.env = {"TERM=xterm-256color"}, .stdout_kind = StdoutKind::pty});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(mask_variable_parts(outcome.out), kPrefix + green_ok_ + kSuffix);
    // The capture variable set to "0" leaves capture, and so colour, on.
    const Outcome zero = run_harness(
        {.env = {"TERM=xterm-256color", "HARNESS_NOCAPTURE=0"}, .stdout_kind = StdoutKind::pty});
    EXPECT_EQ(mask_variable_parts(zero.out), kPrefix + green_ok_ + kSuffix);
}

TEST_F(Colour, NoEscapeBytesWhenColourIsOff) {
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        StdoutKind kind;
    };
    // clang-format off
    const Row rows[] = {
        {"--no-capture on a pty", {"--no-capture"}, {"TERM=xterm-256color"}, StdoutKind::pty},
        {"capture variable on a pty", {}, {"TERM=xterm-256color", "HARNESS_NOCAPTURE=1"}, StdoutKind::pty},
        {"--color never on a pty", {"--color", "never"}, {"TERM=xterm-256color"}, StdoutKind::pty},
        {"auto into a pipe", {}, {"TERM=xterm-256color"}, StdoutKind::pipe},
        {"always without TERM", {"--color", "always"}, {}, StdoutKind::file},
        {"always with an unknown TERM", {"--color", "always"}, {"TERM=no-such-terminal"}, StdoutKind::file},
        {"always, TERM unset, mintty", {"--color", "always"}, {"MSYSCON=mintty.exe"}, StdoutKind::file},
    };
    // clang-format on
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = run_harness({.args = row.args,
                                             .env = row.env,
                                             .stdout_kind = row.kind,
                                             .stdout_file = dir.file("out")});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(mask_variable_parts(outcome.out), kPrefix + "ok" + kSuffix);
    }
}

TEST_F(Colour, ListingsAndMachineFormatsAreNeverColoured) {
    const std::vector<std::string> env = {"TERM=xterm-256color", "HARNESS_UNSTABLE=1"};
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--list", "--color", "always"},
             {"-Z", "unstable-options", "--format", "json", "--color", "always"},
             {"-Z", "unstable-options", "--format", "junit", "--color", "always"},
             {"-Z", "unstable-options", "--format", "json", "--list", "--color", "always"}}) {
        SCOPED_TRACE(args.back());
        const Outcome outcome =
            run_harness({.args = args, .env = env, .stdout_kind = StdoutKind::pty});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out.find('\x1b'), std::string::npos) << outcome.out;
    }
}

TEST_F(Colour, AlwaysIntoAFileUsesTheFoundDescription) {
    TempDir dir;
    const Outcome outcome = run_harness({.args = {"--color", "always"},
                                         .env = {"TERM=xterm-256color"},
                                         .stdout_kind = StdoutKind::file,
                                         .stdout_file = dir.file("out")});
    EXPECT_EQ(mask_variable_parts(outcome.out), kPrefix + green_ok_ + kSuffix);
}

// Without TERMINFO, TERMINFO_DIRS or a ~/.terminfo, each of the system directories is
// searched. Each is tried alone, in a private mount namespace where an empty file system
// covers it (or its nearest existing parent) and holds only the test's description.
TEST(ColourSearch, EachSystemDirectoryIsSearched) {
    const TempDir home;
    const std::string fixture = kFixtures + "/h/harness-noreset";
    for (const std::string directory :
         {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/boot/system/data/terminfo"}) {
        SCOPED_TRACE(directory);
        // The nearest existing parent, so that nothing is made outside the namespace; the
        // root itself cannot be covered.
        const std::string script =
            "d='" + directory + "'; a=$d; while [ ! -d \"$a\" ]; do a=$(dirname \"$a\"); done; " +
            "[ \"$a\" = / ] && exit 77; " + "mount -t tmpfs t \"$a\" && mkdir -p \"$d/h\" && cp '" +
            fixture + "' \"$d/h/\" && exec \"$0\" \"$@\"";
        const auto outcome = run_harness_in_mount_namespace(
            script, {.args = {"--color", "always"},
                     .env = {"TERM=harness-noreset", "HOME=" + home.path()}});
        if (!outcome) GTEST_SKIP() << outcome.error();
        if (outcome->status == 77) continue;
        EXPECT_EQ(mask_variable_parts(outcome->out), kPrefix + "\x1b[32mok" + kSuffix);
        EXPECT_EQ(outcome->err, "");
    }
}

// Without HOME, or with it empty, ~/.terminfo is found through the password file's entry for
// the real user. The home directory is covered in a private mount namespace, so the real one
// is never written.
TEST(ColourSearch, WithoutHomeThePasswordFileGivesTheHomeDirectory) {
    const std::string script =
        "h=$(awk -F: -v u=\"$(id -ru)\" '$3 == u { print $6; exit }' /etc/passwd); "
        "[ -d \"$h\" ] && [ \"$h\" != / ] || exit 77; "
        "mount -t tmpfs t \"$h\" && mkdir -p \"$h/.terminfo/h\" && cp '" +
        kFixtures + "/h/harness-noreset' \"$h/.terminfo/h/\" && exec \"$0\" \"$@\"";
    for (const char* home : {"", "HOME="}) {
        SCOPED_TRACE(home);
        std::vector<std::string> env = {"TERM=harness-noreset"};
        if (*home != '\0') env.emplace_back(home);
        const auto outcome =
            run_harness_in_mount_namespace(script, {.args = {"--color", "always"}, .env = env});
        if (!outcome) GTEST_SKIP() << outcome.error();
        if (outcome->status == 77) GTEST_SKIP() << "the password file gives no home directory";
        EXPECT_EQ(mask_variable_parts(outcome->out), kPrefix + "\x1b[32mok" + kSuffix);
        EXPECT_EQ(outcome->err, "");
    }
}

TEST(ColourFallback, MinttyFallbackWritesTheElevenBytes) {
    for (const char* term : {"TERM=no-such-terminal", "TERM="}) {
        SCOPED_TRACE(term);
        const Outcome outcome =
            run_harness({.args = {"--color", "always"}, .env = {term, "MSYSCON=mintty.exe"}});
        EXPECT_EQ(mask_variable_parts(outcome.out), kPrefix + "\x1b[32mok\x1b[0m" + kSuffix);
    }
}

// vt100 has no colours, but its reset carries a padding specification, which is copied.
TEST(ColourOddities, Vt100WritesItsResetWithPaddingAfterOk) {
    if (!has_description("vt100"))
        GTEST_SKIP() << needs_package("ncurses-base", "the vt100 description");
    const Outcome outcome = run_harness({.args = {"--color", "always"}, .env = {"TERM=vt100"}});
    EXPECT_EQ(mask_variable_parts(outcome.out), kPrefix + "ok\x1b[m\x0f$<2>" + kSuffix);
}

TEST(ColourOddities, CraftedDescriptions) {
    struct Row {
        const char* term;
        int status;
        std::string out;
        std::string err;
    };
    // clang-format off
    const Row rows[] = {
        {"harness-badsetaf", 101, kPrefix,
         "error: io error when listing tests: Custom { kind: InvalidData, error: \"stack is empty\" }\n"},
        {"harness-noreset", 0, kPrefix + "\x1b[32mok" + kSuffix, ""},
        // The byte 0x80 is named as the character U+0080, a control character.
        {"harness-badoption", 101, kPrefix,
         "error: io error when listing tests: Custom { kind: InvalidData, error: "
         "\"unrecognized format option \\u{80}\" }\n"},
        {"harness-nosetab", 0, kPrefix + "ok\x1b[0m" + kSuffix, ""},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.term);
        const Outcome outcome =
            run_harness({.args = {"--color", "always"},
                         .env = {"TERMINFO=" + kFixtures, std::string("TERM=") + row.term}});
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(mask_variable_parts(outcome.out), row.out);
        EXPECT_EQ(outcome.err, row.err);
    }
}

// A description is filed under the terminal name's first character, a whole UTF-8 character
// of one to four bytes, and failing that under its code point in lowercase hexadecimal.
TEST(ColourSearch, FirstCharacterOfEachLengthAndItsCodePoint) {
    struct Row {
        const char* first;
        const char* hexadecimal;
    };
    // U+07C0 and U+07FF have the last two-byte lead 0xDF.
    constexpr Row kRows[] = {
        {"x", "78"},
        {"\xDF\x80", "7c0"},
        {"\xDF\xBF", "7ff"},
        {"\xE2\x82\xAC", "20ac"},
        {"\xF0\x9F\x98\x80", "1f600"},
    };
    const std::string description = read_file(kFixtures + "/h/harness-noreset");
    ASSERT_FALSE(description.empty());
    for (const Row& row : kRows) {
        const std::string name = std::string(row.first) + "-harness-term";
        for (const char* subdirectory : {row.first, row.hexadecimal}) {
            SCOPED_TRACE(std::string(subdirectory) + "/" + name);
            const TempDir dir;
            ::mkdir(dir.file(subdirectory).c_str(), 0755);
            write_file(dir.file(subdirectory) + "/" + name, description);
            const Outcome outcome = run_harness(
                {.args = {"--color", "always"}, .env = {"TERMINFO=" + dir.path(), "TERM=" + name}});
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(mask_variable_parts(outcome.out), kPrefix + "\x1b[32mok" + kSuffix);
        }
    }
}

// A candidate that is a FIFO or a device must not make the program hang or read forever:
// it counts as no description.
TEST(ColourOddities, DeviceOrFifoAsDescriptionIsNoDescription) {
    TempDir dir;
    ::mkdir(dir.file("f").c_str(), 0755);
    ASSERT_EQ(::mkfifo(dir.file("f/fifo").c_str(), 0644), 0);
    const std::vector<std::vector<std::string>> envs = {
        {"TERMINFO=" + dir.path(), "TERM=fifo"},
        {"TERMINFO=" + dir.path(), "TERM=/../../../../../../dev/zero"},
    };
    for (const auto& env : envs) {
        SCOPED_TRACE(env.back());
        const Outcome outcome =
            run_harness({.args = {"--color", "always"}, .env = env, .wrapper = {"timeout", "10"}});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(mask_variable_parts(outcome.out), kPrefix + "ok" + kSuffix);
    }
}

// What a person sees: the summary in a tmux pane, "ok" in green and the rest plain.
TEST(ColourInTmux, OkIsGreenInThePane) {
    if (!have_program("tmux")) GTEST_SKIP() << needs_package("tmux", "tmux");
    if (!has_description("tmux-256color")) {
        GTEST_SKIP() << needs_package("ncurses-base", "the tmux-256color description");
    }
    TempDir dir;
    const std::string socket = dir.file("tmux.sock");
    // tmux runs the pane's command with $SHELL, or else the user's login shell, which for a
    // service account such as nobody is nologin: the pane would close before showing anything.
    const std::string tmux = "SHELL=/bin/sh tmux -S " + socket + " -f /dev/null ";
    const std::string command =
        "env -i TERM=tmux-256color " + harness_path() + "; echo DONE; sleep 30";
    ASSERT_EQ(std::system((tmux + "new-session -d -x 120 -y 20 '" + command + "'").c_str()), 0);
    std::string pane;
    for (int attempt = 0; attempt < 100 && pane.find("DONE") == std::string::npos; ++attempt) {
        ::usleep(50'000);
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(
            ::popen((tmux + "capture-pane -p -e").c_str(), "r"), ::pclose);
        pane.clear();
        std::array<char, 4096> buffer{};
        while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
            pane.append(buffer.data(), got);
        }
    }
    (void)std::system((tmux + "kill-server 2>/dev/null").c_str());
    // tmux reports the pane's colours in its own form: green foreground, then the default.
    EXPECT_NE(pane.find("test result: \x1b[32mok\x1b[39m. 0 passed;"), std::string::npos) << pane;
    EXPECT_NE(pane.find("running 0 tests"), std::string::npos) << pane;
}

}  // namespace
