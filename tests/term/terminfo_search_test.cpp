/*
 * Tests how find_description picks the file for a terminal name and how load_description reads it.
 * Each search test makes temporary directories and points TERMINFO, TERMINFO_DIRS and HOME at them
 * through a FakeEnvironment. It also passes FakeSystem's places, so the search sees only
 * directories and a password file the test made. Candidates sit under a first-character directory,
 * then a hexadecimal one, and the first candidate that exists wins. home_directory and
 * home_in_passwd are checked against password-file text, and the load tests cover each failure and
 * the built-in cygwin description used when MSYSCON is exactly mintty.exe.
 */
#include "term/terminfo_search.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fake_environment.hpp"
#include "temp_dir.hpp"
#include "terminfo_file.hpp"

namespace {

using namespace std::string_literals;
using terminfo_test::describe;
using terminfo_test::kColors;
using terminfo_test::kSetab;
using terminfo_test::kSetaf;
using terminfo_test::kSgr0;
using terminfo_test::TerminfoFile;

// A name no system database holds, so that only the test's own directories can answer.
constexpr std::string_view kName = "xharness-test-term";

// Builds the bytes of a compiled description named kName with the given colors number and the
// sgr0, setaf and setab strings, for tests that need a file load_description accepts.
auto description_file(std::uint32_t colours) -> std::string {
    TerminfoFile file;
    file.names = std::string(kName);
    file.set_number(kColors, colours);
    file.set_string(kSgr0, "\x1b[m");
    file.set_string(kSetaf, "\x1b[3%p1%dm");
    file.set_string(kSetab, "\x1b[4%p1%dm");
    return file.bytes();
}

// The directory is fixed to "x", so the path is only right for names that begin with "x"; every
// caller passes kName.
auto in_first_character_directory(std::string_view name) -> std::string {
    return "x/" + std::string(name);
}

// Writes a file at a full path, making its parent directories; gives the path.
auto write_at(const std::string& path, std::string_view bytes) -> std::string {
    // Parent directories are made first because ofstream does not create them; create_directories
    // does nothing when they already exist, so several writes under one system directory work.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The machine's own directories and password file, stood in for by directories of the
// test's own: a search that is not told otherwise finds only what the test put there.
class FakeSystem {
public:
    // password_file_ can be built from root_ here because root_ is declared first and so is built
    // first; the file starts empty.
    FakeSystem() : password_file_(root_.write("passwd", "")) {
        for (std::size_t i = 0; i < directories_.size(); ++i) {
            directories_[i] = root_.make_directory("system" + std::to_string(i));
            // views_ holds string_views into directories_, and places() hands these out, so a
            // SystemPlaces must not outlive its FakeSystem; a temporary FakeSystem's places last
            // only to the end of the full expression.
            views_[i] = directories_[i];
        }
        default_directory_ = root_.make_directory("default");
    }
    // password_file_.c_str() points into the member string, which set_password_file never changes,
    // so the pointer stays valid after the file is rewritten.
    [[nodiscard]] auto places() const -> SystemPlaces {
        return {default_directory_, views_, password_file_.c_str()};
    }
    [[nodiscard]] auto directory(std::size_t i) const -> const std::string& {
        return directories_[i];
    }
    [[nodiscard]] auto default_directory() const -> const std::string& {
        return default_directory_;
    }
    // Const because it rewrites the file on disk by the same name and leaves the object's members
    // untouched.
    void set_password_file(std::string_view text) const { root_.write("passwd", text); }

private:
    TempDir root_;
    std::string password_file_;
    // Two system directories, searched in index order when TERMINFO_DIRS is unset.
    std::array<std::string, 2> directories_;
    std::array<std::string_view, 2> views_;
    // Reached only through empty TERMINFO_DIRS entries and never in the usual search, as the tests
    // below check.
    std::string default_directory_;
};

// Built naively, the candidate for an empty name would be "<dir>//", which exists.
TEST(TerminfoSearch, FindsNothingForAnEmptyName) {
    const TempDir dir;
    const FakeEnvironment env{{"TERMINFO", dir.path()}, {"HOME", dir.path()}};
    EXPECT_EQ(find_description("", env, FakeSystem().places()), std::nullopt);
}

TEST(TerminfoSearch, LooksInTerminfoFirst) {
    const FakeSystem system;
    const TempDir terminfo, dirs, home;
    // All three places hold a candidate, and the one under TERMINFO must win over TERMINFO_DIRS
    // and ~/.terminfo.
    const std::string expected = terminfo.write(in_first_character_directory(kName), "1");
    dirs.write(in_first_character_directory(kName), "2");
    home.write(".terminfo/" + in_first_character_directory(kName), "3");
    const FakeEnvironment env{
        {"TERMINFO", terminfo.path()}, {"TERMINFO_DIRS", dirs.path()}, {"HOME", home.path()}};
    EXPECT_EQ(find_description(kName, env, system.places()), expected);
}

TEST(TerminfoSearch, TakesTerminfoAsBytes) {
    const FakeSystem system;
    const TempDir dir;
    // The directory name holds the byte 0xff and is not valid UTF-8, yet TERMINFO must still be
    // used as raw bytes, unlike TERMINFO_DIRS below.
    const std::string raw_directory = dir.make_directory("not-utf8-\xff");
    const std::string expected =
        dir.write("not-utf8-\xff/" + in_first_character_directory(kName), "1");
    const FakeEnvironment env{{"TERMINFO", raw_directory}, {"HOME", dir.path()}};
    EXPECT_EQ(find_description(kName, env, system.places()), expected);
}

TEST(TerminfoSearch, SearchesTerminfoDirsInOrderInsteadOfTheUsualDirectories) {
    const FakeSystem system;
    const TempDir first, second, home;
    // Only the second entry has the file while ~/.terminfo has one too, so finding the second
    // shows that entries are tried in order and that the home directory is not searched once
    // TERMINFO_DIRS is set.
    const std::string expected = second.write(in_first_character_directory(kName), "2");
    home.write(".terminfo/" + in_first_character_directory(kName), "3");
    const FakeEnvironment env{{"TERMINFO_DIRS", first.path() + ":" + second.path()},
                              {"HOME", home.path()}};
    EXPECT_EQ(find_description(kName, env, system.places()), expected);

    const FakeEnvironment only_first{{"TERMINFO_DIRS", first.path()}, {"HOME", home.path()}};
    // Listing only the empty first directory finds nothing, so the home directory is not a
    // fallback either.
    EXPECT_EQ(find_description(kName, only_first, system.places()), std::nullopt);
}

// Every empty entry of TERMINFO_DIRS stands for the default directory.
TEST(TerminfoSearch, TakesEmptyTerminfoDirsEntriesAsTheDefaultDirectory) {
    const FakeSystem system;
    const TempDir dir, home;
    const std::string own = dir.write("v/vt100", "own");
    home.write(".terminfo/v/vt100", "home");
    const std::string fallback = system.default_directory() + "/v/vt100";
    write_at(fallback, "default");
    struct Case {
        std::string value;
        std::string expected;
    };
    // Traced: "" and ":" give the default; ":dir" meets the empty entry first, so the default
    // wins; "dir:" finds own first; in "dir/missing::dir" the empty entry between the colons comes
    // before dir; with one colon the missing entry is skipped and dir answers. The ~/.terminfo
    // copy is never chosen.
    const std::array<Case, 6> cases{{
        {"", fallback},
        {":", fallback},
        {":" + dir.path(), fallback},
        {dir.path() + ":", own},
        {dir.path() + "/missing::" + dir.path(), fallback},
        {dir.path() + "/missing:" + dir.path(), own},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const FakeEnvironment env{{"TERMINFO_DIRS", c.value}, {"HOME", home.path()}};
        EXPECT_EQ(find_description("vt100", env, system.places()), c.expected);
    }
}

// Without TERMINFO_DIRS: ~/.terminfo, then the system directories in order.
TEST(TerminfoSearch, SearchesTheHomeDirectoryThenTheSystemDirectoriesInOrder) {
    const FakeSystem system;
    const TempDir home;
    const FakeEnvironment env{{"HOME", home.path()}};
    // Files are added from the lowest rank up, so each lookup shows the new file outranking the
    // earlier ones: directory 1, then directory 0, then ~/.terminfo.
    const std::string second = write_at(system.directory(1) + "/v/vt100", "2");
    EXPECT_EQ(find_description("vt100", env, system.places()), second);
    const std::string first = write_at(system.directory(0) + "/v/vt100", "1");
    EXPECT_EQ(find_description("vt100", env, system.places()), first);
    const std::string own = home.write(".terminfo/v/vt100", "home");
    EXPECT_EQ(find_description("vt100", env, system.places()), own);
    // The default directory is only what empty TERMINFO_DIRS entries stand for.
    write_at(system.default_directory() + "/x/" + std::string(kName), "default");
    EXPECT_EQ(find_description(kName, env, system.places()), std::nullopt);
}

TEST(TerminfoSearch, IgnoresTerminfoDirsThatIsNotText) {
    const FakeSystem system;
    const TempDir dirs, home;
    dirs.write(in_first_character_directory(kName), "dirs");
    const std::string expected =
        home.write(".terminfo/" + in_first_character_directory(kName), "1");
    // The 0xff byte makes the whole TERMINFO_DIRS value invalid as text, so even its good first
    // entry is ignored and the search falls back to ~/.terminfo.
    const FakeEnvironment env{{"TERMINFO_DIRS", dirs.path() + ":\xff"}, {"HOME", home.path()}};
    EXPECT_EQ(find_description(kName, env, system.places()), expected);
}

TEST(TerminfoSearch, SkipsSearchDirectoriesThatDoNotExist) {
    const FakeSystem system;
    const TempDir home;
    const std::string expected =
        home.write(".terminfo/" + in_first_character_directory(kName), "1");
    // TERMINFO names a path that does not exist; the search moves on to ~/.terminfo instead of
    // failing.
    const FakeEnvironment env{{"TERMINFO", home.path("missing")}, {"HOME", home.path()}};
    EXPECT_EQ(find_description(kName, env, system.places()), expected);
}

TEST(TerminfoSearch, FallsBackToThePasswordFileForTheHomeDirectory) {
    const FakeSystem system;
    const std::string uid = std::to_string(::getuid());
    // Two entries: one for another uid, then one for the running user's uid; only the second's
    // home may be taken.
    system.set_password_file("other:x:" + std::to_string(::getuid() + 1) + ":0::/other:/bin/sh\n" +
                             "me:x:" + uid + ":0::/home/me:/bin/sh\n");
    const char* passwd = system.places().password_file;
    EXPECT_EQ(home_directory(FakeEnvironment{}, passwd), "/home/me");
    // An empty HOME counts as unset, so the password file is read.
    EXPECT_EQ(home_directory(FakeEnvironment{{"HOME", ""}}, passwd), "/home/me");
    EXPECT_EQ(home_directory(FakeEnvironment{{"HOME", "/some/home"}}, passwd), "/some/home");
    // A directory given as the password file and a path that does not exist both give nullopt
    // instead of an error.
    EXPECT_EQ(home_directory(FakeEnvironment{}, system.directory(0).c_str()), std::nullopt);
    EXPECT_EQ(home_directory(FakeEnvironment{}, (system.directory(0) + "/missing").c_str()),
              std::nullopt);
}

TEST(TerminfoSearch, ReadsTheHomeDirectoryFromPasswordFileLines) {
    constexpr std::string_view kPasswd =
        "root:x:0:0:root:/root:/bin/bash\n"
        "# a comment line\n"
        "short:x:7\n"
        "ann:x:1000:1000:Ann,,,:/home/ann:/bin/sh\n"
        "nohome:x:1001:1001::\n"
        "bad:x:10x2:1:b:/bad:/bin/sh\n"
        "last:x:4294967295:0::/home/last";
    struct Row {
        std::uint32_t uid;
        std::optional<std::string> home;
    };
    // uid 0 and 1000 match full lines past the comment line; 1001's home field is empty; 102 is
    // absent because "10x2" is not a number; 4294967295, the largest uint32, is read from the last
    // line, which has no trailing newline; 7's line has too few fields; 5 appears nowhere.
    const Row rows[] = {{0, "/root"},        {1000, "/home/ann"},         {1001, std::nullopt},
                        {102, std::nullopt}, {4294967295U, "/home/last"}, {7, std::nullopt},
                        {5, std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.uid);
        EXPECT_EQ(home_in_passwd(kPasswd, row.uid), row.home);
    }
}

TEST(TerminfoSearch, TriesTheHexadecimalDirectorySecond) {
    const FakeSystem system;
    struct Case {
        std::string_view name;
        std::string_view first_character;
        std::string_view hexadecimal;
    };
    // A character of each length; 0xDF is the last two-byte lead, U+20AC a three-byte one.
    constexpr std::array<Case, 7> kCases{{
        {"xharness-test-term", "x", "78"},
        {"Aharness-test-term", "A", "41"},
        {"\xc3\xa9harness-test-term", "\xc3\xa9", "e9"},
        {"\xdf\x80harness-test-term", "\xdf\x80", "7c0"},
        {"\xdf\xbfharness-test-term", "\xdf\xbf", "7ff"},
        {"\xe2\x82\xacharness-test-term", "\xe2\x82\xac", "20ac"},
        {"\xf0\x9f\x98\x80harness-test-term", "\xf0\x9f\x98\x80", "1f600"},
    }};
    // The hexadecimal directory, the character's code point in lowercase hex without padding, is
    // written first and must be found alone; the first-character copy is then added and must take
    // over, which shows the order.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.hexadecimal);
        // A fresh directory for each case, so files from an earlier case cannot answer.
        const TempDir dir;
        const FakeEnvironment env{{"TERMINFO", dir.path()}, {"HOME", dir.path()}};
        const std::string name(c.name);
        const std::string hexadecimal =
            dir.write(std::string(c.hexadecimal) + "/" + name, "hexadecimal");
        EXPECT_EQ(find_description(name, env, system.places()), hexadecimal);
        const std::string first = dir.write(std::string(c.first_character) + "/" + name, "first");
        EXPECT_EQ(find_description(name, env, system.places()), first);
    }
}

// The first candidate that exists ends the search, whatever it is: here a directory in
// TERMINFO hides a good description in TERMINFO_DIRS.
TEST(TerminfoSearch, StopsAtTheFirstCandidateThatExists) {
    const FakeSystem system;
    const TempDir terminfo, dirs;
    // "78" is the hexadecimal directory for "x", so this directory is kName's second candidate
    // under TERMINFO and comes before anything in TERMINFO_DIRS.
    const std::string directory = terminfo.make_directory("78/" + std::string(kName));
    dirs.write(in_first_character_directory(kName), description_file(8));
    const FakeEnvironment env{{"TERM", std::string(kName)},
                              {"TERMINFO", terminfo.path()},
                              {"TERMINFO_DIRS", dirs.path()}};
    EXPECT_EQ(find_description(kName, env, system.places()), directory);
    const auto description = load_description(env, system.places());
    ASSERT_FALSE(description);
    // Loading fails with the OS error EISDIR instead of moving on to the valid file in
    // TERMINFO_DIRS.
    EXPECT_EQ(description.error(), DescriptionFailure(IoError::os(EISDIR)));
}

TEST(TerminfoLoad, ReadsTheDescriptionThatTermNames) {
    const FakeSystem system;
    const TempDir dir;
    dir.write(in_first_character_directory(kName), description_file(256));
    const FakeEnvironment env{
        {"TERM", std::string(kName)}, {"TERMINFO", dir.path()}, {"MSYSCON", "mintty.exe"}};
    const auto description = load_description(env, system.places());
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->names()[0], kName);
    EXPECT_EQ(description->number("colors"), 256u);
}

TEST(TerminfoLoad, FailsWithoutFallbackUnlessTheConsoleIsMintty) {
    const FakeSystem system;
    const TempDir dir;
    // Bytes that load_description rejects with negative_length, as the last case shows.
    dir.write(in_first_character_directory(kName), "\x1a\x01\xfe\xff"s);
    struct Case {
        std::optional<std::string_view> term;
        std::optional<std::string_view> msyscon;
        DescriptionFailure failure;
    };
    // MSYSCON must be exactly "mintty.exe": unset, without ".exe", in upper case or with a
    // trailing space, there is no fallback. A TERM that is unset or not text gives term_unset even
    // with mintty.exe; an empty TERM gives not_found; with an empty MSYSCON the file's own parse
    // error comes through.
    const std::array<Case, 7> kCases{{
        {std::nullopt, "mintty.exe", DescriptionFault::term_unset},
        {"\xff", "mintty.exe", DescriptionFault::term_unset},
        {"xharness-unknown-term", std::nullopt, DescriptionFault::not_found},
        {"xharness-unknown-term", "mintty", DescriptionFault::not_found},
        {"xharness-unknown-term", "MINTTY.EXE", DescriptionFault::not_found},
        {"", "mintty.exe ", DescriptionFault::not_found},
        {kName, "", DescriptionFault::negative_length},
    }};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.term.value_or("(unset)"));
        // Not const because TERM and MSYSCON are set only when the case gives them.
        FakeEnvironment env{{"TERMINFO", dir.path()}, {"HOME", dir.path()}};
        if (c.term) env.set("TERM", std::string(*c.term));
        if (c.msyscon) env.set("MSYSCON", std::string(*c.msyscon));
        const auto description = load_description(env, system.places());
        ASSERT_FALSE(description);
        EXPECT_EQ(description.error(), c.failure);
    }
}

TEST(TerminfoLoad, FallsBackToTheMinttyDescription) {
    const FakeSystem system;
    const TempDir dir;
    dir.write(in_first_character_directory(kName), "\x1a\x01\xfe\xff"s);
    dir.make_directory("x/xharness-directory");
    // Four ways to fail before the fallback: an unknown name, an empty name, a file that does not
    // parse and a directory; each must give the cygwin description.
    constexpr std::array<std::string_view, 4> kTerms{"xharness-unknown-term", "", kName,
                                                     "xharness-directory"};
    for (const std::string_view term : kTerms) {
        SCOPED_TRACE(term);
        const FakeEnvironment env{{"TERM", std::string(term)},
                                  {"TERMINFO", dir.path()},
                                  {"HOME", dir.path()},
                                  {"MSYSCON", "mintty.exe"}};
        const auto description = load_description(env, system.places());
        ASSERT_TRUE(description) << describe(description.error());
        // The fallback has one name, 8 colors and the sgr0, setaf and setab strings; sgr, op and
        // am are absent.
        EXPECT_EQ(description->names(), std::vector<std::string>{"cygwin"});
        EXPECT_EQ(description->number("colors"), 8u);
        EXPECT_EQ(description->string("sgr0"), "\x1b[0m");
        EXPECT_EQ(description->string("setaf"), "\x1b[3%p1%dm");
        EXPECT_EQ(description->string("setab"), "\x1b[4%p1%dm");
        EXPECT_EQ(description->string("sgr"), std::nullopt);
        EXPECT_EQ(description->string("op"), std::nullopt);
        EXPECT_FALSE(description->boolean("am"));
    }
}

// TERM may hold "/" and so reach any file; a FIFO or a device found that way must fail at
// once. Run in a child under an alarm, so that a hang fails the test.
TEST(TerminfoLoad, NeverWaitsOnAFifoOrDevice) {
    const FakeSystem system;
    const TempDir dir;
    // A FIFO with no writer, whose open for reading would block, made at kName's first-character
    // candidate.
    dir.make_fifo(in_first_character_directory(kName));
    // More levels up than any temporary directory is deep: the climb ends at "/".
    std::string to_root = "..";
    // Seventeen ".." levels in all: one to start with and sixteen appended.
    for (int level = 1; level < 17; ++level) to_root += "/..";
    // From the search directory these climb to "/" and reach /dev/zero and /dev/tty.
    const std::array<std::string, 3> terms{std::string(kName), to_root + "/dev/zero",
                                           to_root + "/dev/tty"};
    for (const std::string& term : terms) {
        SCOPED_TRACE(term);
        for (const bool mintty : {false, true}) {
            FakeEnvironment env{{"TERM", term}, {"TERMINFO", dir.path()}};
            if (mintty) env.set("MSYSCON", "mintty.exe");
            // EXPECT_EXIT runs the block in a child, where alarm sends SIGALRM after five seconds
            // and so fails ExitedWithCode(0). The child prints the loaded name or the described
            // error to stderr for matching: mintty must give cygwin, /dev/tty may print anything,
            // and the FIFO and /dev/zero must report the not-a-regular-file error. _Exit ends the
            // child without running destructors such as TempDir's.
            EXPECT_EXIT(
                {
                    ::alarm(5);
                    const auto description = load_description(env, system.places());
                    std::fputs(description ? description->names()[0].c_str()
                                           : describe(description.error()).c_str(),
                               stderr);
                    std::_Exit(0);
                },
                testing::ExitedWithCode(0),
                mintty ? "^cygwin$"
                : term.ends_with("tty")
                    ? ""
                    : "^Error \\{ kind: InvalidInput, message: \"not a regular file\" \\}$");
        }
    }
}

}  // namespace
