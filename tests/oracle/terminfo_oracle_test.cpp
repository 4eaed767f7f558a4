// Differential test of the terminfo reader against the system's ncurses: every compiled
// description in the system database is read by both, and the capabilities the terminal
// writer looks up must agree. ncurses is asked the way a program asks it: setupterm with
// TERMINFO pointing at the database, then tigetnum and tigetstr.
//
// Where the two differ by design, the difference is named here and checked to be only that:
//
// - Cancelled capabilities. A compiled file can record a capability as cancelled ("colors@"
//   in the source): number FFFE (legacy) or FFFFFFFE (extended), string offset FFFE.
//   ncurses shows cancelled capabilities as absent; this reader keeps the number as the
//   unsigned value it spells and the string as present and empty. Debian ships such files
//   (linux-m1b, cons25-m, minitel1-nb and others).
// - Negative numbers. ncurses reads numbers as signed and takes every negative one as absent
//   (legacy 8000 to FFFD, extended 80000000 and up); this reader keeps them unsigned.
// - Bad string offsets. ncurses takes an offset past the string table, or one without a 0
//   byte before the table's end, as an absent string (with a warning) and accepts the file;
//   this reader turns the whole file down.
// - Hardcopy and generic terminals. setupterm refuses a description with "hc" (errret 1) or
//   a generic one with "gn" (errret 0) as a matter of policy, after reading it well; this
//   reader has no such policy.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.hpp"
#include "term/terminfo_reader.hpp"
#include "terminfo_file.hpp"

// Last: curses.h and term.h define macros (erase, lines, columns...) that would rewrite the
// code of the headers above.
#include <curses.h>
#include <term.h>

namespace {

using terminfo_test::kColors;
using terminfo_test::kSetab;
using terminfo_test::kSetaf;
using terminfo_test::TerminfoFile;

constexpr std::array<const char*, 3> kDatabases{"/usr/share/terminfo", "/lib/terminfo",
                                                "/etc/terminfo"};
constexpr std::array<const char*, 5> kStrings{"setaf", "setab", "sgr0", "sgr", "op"};

struct DatabaseFile {
    std::string database;
    std::string path;
    std::string name;
};

// Every compiled file, once: <database>/<subdirectory>/<name>, not the symbolic links that
// give a description its other names.
auto system_description_files() -> std::vector<DatabaseFile> {
    std::vector<DatabaseFile> files;
    for (const char* database : kDatabases) {
        std::error_code error;
        for (const auto& subdirectory : std::filesystem::directory_iterator(database, error)) {
            if (!subdirectory.is_directory() || subdirectory.is_symlink()) continue;
            for (const auto& entry : std::filesystem::directory_iterator(subdirectory)) {
                if (entry.is_symlink() || !entry.is_regular_file()) continue;
                files.push_back({database, entry.path(), entry.path().filename()});
            }
        }
    }
    return files;
}

// What ncurses makes of a description: the setupterm outcome and, when it set the terminal
// up, the capabilities as tigetnum and tigetstr give them.
struct NcursesView {
    int result = ERR;
    int errret = -3;
    std::string long_name;
    int colors = -1;
    std::array<std::optional<std::string>, kStrings.size()> strings;
};

auto ncurses_view(const std::string& database, const std::string& name) -> NcursesView {
    static const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ::setenv("TERMINFO", database.c_str(), 1);
    ::unsetenv("TERMINFO_DIRS");
    NcursesView view;
    view.result = setupterm(name.c_str(), null_fd, &view.errret);
    if (view.result == OK) {
        view.long_name = longname();
        view.colors = tigetnum(const_cast<char*>("colors"));
        for (std::size_t i = 0; i < kStrings.size(); ++i) {
            const char* value = tigetstr(const_cast<char*>(kStrings[i]));
            // (char*)-1 would mean "not a string capability": impossible for these names.
            if (value != nullptr && value != reinterpret_cast<char*>(-1)) view.strings[i] = value;
        }
    }
    if (cur_term != nullptr) del_curterm(cur_term);
    return view;
}

auto is_extended(const std::string& path) -> bool {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    unsigned char magic[2] = {};
    const bool read = std::fread(magic, 1, 2, file) == 2;
    std::fclose(file);
    return read && (magic[0] | magic[1] << 8) == terminfo_test::kExtendedMagic;
}

TEST(TerminfoOracle, AgreesWithNcursesOnEverySystemDescription) {
    const std::vector<DatabaseFile> files = system_description_files();
    ASSERT_FALSE(files.empty()) << "needs the system's terminfo database";

    std::vector<std::string> policy_refusals;
    std::vector<std::string> cancelled;
    std::size_t compared = 0;
    for (const DatabaseFile& file : files) {
        SCOPED_TRACE(file.path);
        const auto ours = read_description(file.path);
        const NcursesView theirs = ncurses_view(file.database, file.name);

        if (!ours) {
            ADD_FAILURE() << "only ncurses reads it: " << terminfo_test::describe(ours.error());
            continue;
        }
        if (theirs.result != OK) {
            // Policy, not format: ncurses read the file and then declined the terminal.
            const bool hardcopy = theirs.errret == 1 && ours->boolean("hc");
            const bool generic = theirs.errret == 0 && ours->boolean("gn");
            EXPECT_TRUE(hardcopy || generic) << "ncurses refuses it, errret " << theirs.errret;
            policy_refusals.push_back(file.path + (hardcopy ? " (hc)" : " (gn)"));
            continue;
        }

        ++compared;
        // Proof that ncurses found this very file and not one of the same name elsewhere.
        EXPECT_EQ(theirs.long_name, ours->names().back());

        const auto colors = ours->number("colors");
        const std::uint32_t cancelled_number = is_extended(file.path) ? 0xFFFF'FFFE : 0xFFFE;
        if (theirs.colors == -1 && colors == cancelled_number) {
            cancelled.push_back(file.path + " colors");
        } else if (theirs.colors == -1) {
            EXPECT_EQ(colors, std::nullopt);
        } else {
            EXPECT_EQ(colors, static_cast<std::uint32_t>(theirs.colors));
        }

        for (std::size_t i = 0; i < kStrings.size(); ++i) {
            SCOPED_TRACE(kStrings[i]);
            const auto value = ours->string(kStrings[i]);
            if (!theirs.strings[i] && value == "") {
                cancelled.push_back(file.path + " " + kStrings[i]);
            } else if (!theirs.strings[i]) {
                EXPECT_EQ(value, std::nullopt);
            } else {
                EXPECT_EQ(value, *theirs.strings[i]);
            }
        }
    }

    std::printf("%zu description files, %zu compared with ncurses\n", files.size(), compared);
    std::printf("refused by ncurses' setupterm as hardcopy (hc) or generic (gn):\n");
    for (const std::string& line : policy_refusals) std::printf("  %s\n", line.c_str());
    std::printf("cancelled in the file (absent to ncurses, kept by this reader):\n");
    for (const std::string& line : cancelled) std::printf("  %s\n", line.c_str());
}

// The differences by design on crafted files, so that the notes at the top stay true.
TEST(TerminfoOracle, DiffersFromNcursesOnlyAsDocumented) {
    struct Case {
        std::string_view name;
        TerminfoFile::Format format;
        std::uint32_t colors;
        std::uint16_t setaf_offset;
        std::optional<std::uint32_t> our_colors;  // nothing: this reader turns the file down
        int ncurses_colors;
        bool ncurses_has_setaf;
    };
    using enum TerminfoFile::Format;
    constexpr std::array<Case, 10> kCases{{
        {"plain", legacy, 8, 0, 8, 8, true},
        {"legacy-7fff", legacy, 0x7FFF, 0, 0x7FFF, 0x7FFF, true},
        {"legacy-8000", legacy, 0x8000, 0, 0x8000, -1, true},
        {"legacy-fffe", legacy, 0xFFFE, 0, 0xFFFE, -1, true},
        {"extended-ffff", extended, 0xFFFF, 0, 0xFFFF, 0xFFFF, true},
        {"extended-80000000", extended, 0x8000'0000, 0, 0x8000'0000, -1, true},
        {"setaf-cancelled", legacy, 8, 0xFFFE, 8, 8, false},
        {"setaf-8000", legacy, 8, 0x8000, std::nullopt, 8, false},
        {"setaf-past-table", legacy, 8, 0x10, std::nullopt, 8, false},
        {"setaf-at-table-end", legacy, 8, 2, std::nullopt, 8, false},
    }};
    const TempDir database;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TerminfoFile file;
        file.format = c.format;
        file.names = "c-" + std::string(c.name) + "|crafted";
        file.set_number(kColors, c.colors);
        file.table = std::string("x\0", 2);
        file.set_offset(kSetaf, c.setaf_offset);
        file.set_offset(kSetab, 0);
        const std::string path = database.write("c/c-" + std::string(c.name), file.bytes());

        const auto ours = read_description(path);
        EXPECT_EQ(ours.has_value(), c.our_colors.has_value());
        if (ours) {
            EXPECT_EQ(ours->number("colors"), c.our_colors);
        }

        const NcursesView theirs = ncurses_view(database.path(), "c-" + std::string(c.name));
        ASSERT_EQ(theirs.result, OK);
        EXPECT_EQ(theirs.colors, c.ncurses_colors);
        EXPECT_EQ(theirs.strings[0].has_value(), c.ncurses_has_setaf);
    }
}

}  // namespace
