/*
 * Tests parse_description on bytes in memory and read_description on files. TerminfoFile, from
 * terminfo_file.hpp, lays out a compiled description section by section: header, names, booleans,
 * alignment byte, numbers, string offsets, string table and trailer. Successful parses are checked
 * through CapabilityDescription lookups by capname. Failures are compared as a DescriptionFault
 * for bytes, and as a DescriptionFailure, holding either a fault or an IoError, for files.
 * malformed_cases feeds both the in-memory and the on-disk rejection tests, so the two paths must
 * report the same first fault.
 */
#include "term/terminfo_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "temp_dir.hpp"
#include "terminfo_file.hpp"

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using terminfo_test::describe;
using terminfo_test::kColors;
using terminfo_test::kOp;
using terminfo_test::kSetab;
using terminfo_test::kSetaf;
using terminfo_test::kSgr;
using terminfo_test::kSgr0;
using terminfo_test::TerminfoFile;

// Every input that ends before a section it declares is expected to report truncated.
constexpr DescriptionFault kShortRead = DescriptionFault::truncated;

// A description with each of the six looked-up capabilities, as the standard compiler
// would write it (legacy format, with an extended section behind the string table).
auto colour_terminal() -> TerminfoFile {
    // Boolean position 0 and number position 0 are read back below as bw and cols. kColors and the
    // other k constants are capability positions.
    TerminfoFile file;
    file.names = "colour-test|colour terminal for tests";
    file.set_boolean(0);
    file.set_number(0, 80);
    file.set_number(kColors, 8);
    file.set_string(kSgr0, "\x1b[m");
    file.set_string(kSgr, "\x1b[0%?%p1%t;1%;m");
    file.set_string(kOp, "\x1b[39;49m");
    file.set_string(kSetaf, "\x1b[3%p1%dm");
    file.set_string(kSetab, "\x1b[4%p1%dm");
    // These extended-section bytes follow the string table. The parse must succeed with them
    // present and must take nothing from them.
    file.trailer = "\x01\x00\x00\x00\x01\x00\x03\x00\x02\x00\x00\x00\x00\x00"s;
    return file;
}

auto parse(const TerminfoFile& file) -> std::expected<CapabilityDescription, DescriptionFault> {
    return parse_description(file.bytes());
}

// Only boolean 0 is set, so am reads false. lines is an unset number and cbt an unset string, so
// both read as nullopt.
TEST(TerminfoReader, ReadsTheLegacyFormat) {
    const auto description = parse(colour_terminal());
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->names(),
              (std::vector<std::string>{"colour-test", "colour terminal for tests"}));
    EXPECT_TRUE(description->boolean("bw"));
    EXPECT_FALSE(description->boolean("am"));
    EXPECT_EQ(description->number("cols"), 80u);
    EXPECT_EQ(description->number("colors"), 8u);
    EXPECT_EQ(description->number("lines"), std::nullopt);
    EXPECT_EQ(description->string("sgr0"), "\x1b[m");
    EXPECT_EQ(description->string("sgr"), "\x1b[0%?%p1%t;1%;m");
    EXPECT_EQ(description->string("op"), "\x1b[39;49m");
    EXPECT_EQ(description->string("setaf"), "\x1b[3%p1%dm");
    EXPECT_EQ(description->string("setab"), "\x1b[4%p1%dm");
    EXPECT_EQ(description->string("cbt"), std::nullopt);
}

// The extended format stores numbers in four bytes, so 0x1'0000 and 16777216 survive. 0xFFFF is
// not the absent marker at this width.
TEST(TerminfoReader, ReadsFourByteNumbersOfTheExtendedFormat) {
    TerminfoFile file;
    file.format = TerminfoFile::Format::extended;
    file.set_number(0, 0x1'0000);
    file.set_number(2, 0xFFFF);  // all bits set only in 2 bytes: a value here
    file.set_number(kColors, 16777216);
    file.set_string(kSetaf, "\x1b[38;5;%p1%dm");
    const auto description = parse(file);
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->number("cols"), 0x1'0000u);
    // Position 1 was never set, so it reads as absent rather than 0.
    EXPECT_EQ(description->number("it"), std::nullopt);
    EXPECT_EQ(description->number("lines"), 0xFFFFu);
    EXPECT_EQ(description->number("colors"), 16777216u);
    EXPECT_EQ(description->string("setaf"), "\x1b[38;5;%p1%dm");
}

// The all-ones word of the format's width means absent. Every other value reads as unsigned,
// including 0x8000 and 0xFFFE, which would be negative as signed 16-bit numbers.
TEST(TerminfoReader, KeepsEveryNumberButTheAbsentOneUnsigned) {
    struct Case {
        TerminfoFile::Format format;
        std::uint32_t stored;
        std::optional<std::uint32_t> read;
    };
    constexpr std::array<Case, 6> kCases{{
        {TerminfoFile::Format::legacy, 0xFFFF, std::nullopt},
        {TerminfoFile::Format::legacy, 0xFFFE, 65534},
        {TerminfoFile::Format::legacy, 0x8000, 32768},
        {TerminfoFile::Format::extended, 0xFFFF'FFFF, std::nullopt},
        {TerminfoFile::Format::extended, 0xFFFF'FFFE, 4294967294},
        {TerminfoFile::Format::extended, 0, 0},
    }};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.stored);
        TerminfoFile file;
        file.format = c.format;
        file.set_number(kColors, c.stored);
        const auto description = parse(file);
        ASSERT_TRUE(description) << describe(description.error());
        EXPECT_EQ(description->number("colors"), c.read);
    }
}

// Only the byte 1 sets a boolean, so 2 and 0xFE both read false. Position 43 is the last boolean,
// OTxr.
TEST(TerminfoReader, SetsOnlyBooleansWhoseByteIsOne) {
    TerminfoFile file;
    file.set_boolean(0, 1);
    file.set_boolean(1, 2);
    file.set_boolean(2, 0xFE);  // what the compiler writes for a cancelled boolean
    file.set_boolean(43, 1);
    const auto description = parse(file);
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_TRUE(description->boolean("bw"));
    EXPECT_FALSE(description->boolean("am"));
    EXPECT_FALSE(description->boolean("xsb"));
    EXPECT_TRUE(description->boolean("OTxr"));
}

// Offset 0xFFFE gives an empty string and 0xFFFF an absent one. Offset 2 starts at the third byte
// of "first" and runs to its terminator, so it reads "rst".
TEST(TerminfoReader, TellsAbsentStringsFromEmptyOnes) {
    TerminfoFile file;
    file.set_string(0, "first");
    file.set_offset(kSetaf, 0xFFFE);
    file.set_offset(kSetab, 0xFFFF);
    file.set_offset(kSgr0, 2);  // inside "first": runs to the same terminator
    const auto description = parse(file);
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->string("cbt"), "first");
    EXPECT_EQ(description->string("setaf"), "");
    EXPECT_EQ(description->string("setab"), std::nullopt);
    EXPECT_EQ(description->string("sgr0"), "rst");
    EXPECT_EQ(description->string("box1"), std::nullopt);
}

// Positions 43, 38 and 413 are the last of 44 booleans, 39 numbers and 414 strings.
TEST(TerminfoReader, MapsTheLastPositionsToTheLastNames) {
    TerminfoFile file;
    file.set_boolean(43);
    file.set_number(38, 7);
    file.set_string(413, "box");
    const auto description = parse(file);
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_TRUE(description->boolean("OTxr"));
    EXPECT_EQ(description->number("OTkn"), 7u);
    EXPECT_EQ(description->string("box1"), "box");
}

// A string count and table size of -1 read as zero: the numbers are still found and every string
// is absent.
TEST(TerminfoReader, TakesLengthFieldsOfMinusOneAsZero) {
    TerminfoFile file = colour_terminal();
    file.string_count = -1;
    file.offsets.clear();
    file.table.clear();
    file.table_size = -1;
    auto description = parse(file);
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->number("colors"), 8u);
    EXPECT_EQ(description->string("setaf"), std::nullopt);
    EXPECT_EQ(description->string("sgr0"), std::nullopt);

    // With both counts at -1 there are no booleans or numbers, yet the string offsets must still
    // be found after the names and the alignment byte.
    TerminfoFile no_numbers;
    no_numbers.names = "ab";  // 3 bytes of names: the alignment byte follows
    no_numbers.boolean_count = -1;
    no_numbers.number_count = -1;
    no_numbers.set_string(kSgr0, "\x1b[m");
    description = parse(no_numbers);
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->number("colors"), std::nullopt);
    EXPECT_EQ(description->string("sgr0"), "\x1b[m");
}

// The names split at each '|', and empty fields are kept. An empty names field gives one empty
// name, and a trailing bar gives a trailing empty name.
TEST(TerminfoReader, SplitsTheNamesAtEveryBar) {
    struct Case {
        std::string_view names;
        std::array<std::string_view, 3> expected;
        std::size_t count;
    };
    constexpr std::array<Case, 4> kCases{{
        {"", {""}, 1},
        {"one", {"one"}, 1},
        {"a||b", {"a", "", "b"}, 3},
        {"t\xc3\xa9rm|", {"t\xc3\xa9rm", ""}, 2},
    }};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.names);
        TerminfoFile file;
        file.names = c.names;
        const auto description = parse(file);
        ASSERT_TRUE(description) << describe(description.error());
        const std::vector<std::string> expected(c.expected.begin(), c.expected.begin() + c.count);
        EXPECT_EQ(description->names(), expected);
    }
}

// The alignment byte sits at offset 15, which is the 12-byte header plus 2 bytes of names ("a" and
// its NUL) plus 1 boolean. Setting it to 0x7f must not affect the parse.
TEST(TerminfoReader, SkipsTheAlignmentByteWhateverItHolds) {
    // 2 bytes of names and 1 boolean: odd, so one byte stands between booleans and numbers.
    TerminfoFile file;
    file.names = "a";
    file.set_boolean(0);
    file.set_number(kColors, 256);
    std::string bytes = file.bytes();
    const std::size_t alignment = 12 + 2 + 1;
    ASSERT_EQ(bytes[alignment], '\0');
    bytes[alignment] = '\x7f';
    const auto description = parse_description(bytes);
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->number("colors"), 256u);
}

// 44 booleans, 39 numbers and 414 strings are all within the limits. Offset 0xFFFF at position 413
// marks that string absent.
TEST(TerminfoReader, AcceptsTheLargestCounts) {
    TerminfoFile file;
    file.set_boolean(43);
    file.set_number(38, 1);
    file.set_offset(413, 0xFFFF);
    EXPECT_TRUE(parse(file));
}

// Both offsets are the special values, so no string lies in the table declared as 100 bytes, and
// the parse must still succeed.
TEST(TerminfoReader, IgnoresAShortTableThatNoStringLiesIn) {
    TerminfoFile file;
    file.set_offset(kSetaf, 0xFFFE);
    file.set_offset(kSetab, 0xFFFF);
    file.table_size = 100;
    const auto description = parse(file);
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->string("setaf"), "");
}

// label names the case for SCOPED_TRACE. failure is the fault expected from both the in-memory and
// the on-disk reader.
struct MalformedCase {
    std::string_view label;
    std::string bytes;
    DescriptionFault failure;
};

// Every way a file can be wrong, each with the first fault in file order.
auto malformed_cases() -> std::vector<MalformedCase> {
    // with applies one change to a fresh colour_terminal and returns its bytes. good is the
    // unchanged file, used for truncation cases.
    std::vector<MalformedCase> cases;
    const auto add = [&](std::string_view label, std::string bytes, DescriptionFault failure) {
        cases.push_back({label, std::move(bytes), failure});
    };
    const auto with = [](auto change) {
        TerminfoFile file = colour_terminal();
        change(file);
        return file.bytes();
    };
    const std::string good = colour_terminal().bytes();

    // The header is 12 bytes, so an input of 0, 1 or 11 bytes is truncated.
    add("empty file", "", kShortRead);
    add("one byte", "\x1a", kShortRead);
    add("zero magic", with([](TerminfoFile& f) { f.magic = 0; }), DescriptionFault::bad_magic);
    add("big-endian legacy magic", with([](TerminfoFile& f) { f.magic = 0x1A01; }),
        DescriptionFault::bad_magic);
    add("magic 0xFFFF", with([](TerminfoFile& f) { f.magic = 0xFFFF; }),
        DescriptionFault::bad_magic);
    add("header cut short", good.substr(0, 11), kShortRead);

    constexpr DescriptionFault kBadLength = DescriptionFault::negative_length;
    add("names size -2", with([](TerminfoFile& f) { f.names_size = -2; }), kBadLength);
    add("boolean count -2", with([](TerminfoFile& f) { f.boolean_count = -2; }), kBadLength);
    add("number count -2", with([](TerminfoFile& f) { f.number_count = -2; }), kBadLength);
    add("string count -32768", with([](TerminfoFile& f) { f.string_count = -32768; }), kBadLength);
    add("table size -2", with([](TerminfoFile& f) { f.table_size = -2; }), kBadLength);
    // Only 4 bytes are given, yet the negative names size is reported, so each length field is
    // checked as soon as it is read.
    add("names size -2, rest of the header missing", "\x1a\x01\xfe\xff"s, kBadLength);
    // Unlike the counts, a names size of -1 is not taken as zero. Both 0 and -1 report empty
    // names.
    add("names size 0", with([](TerminfoFile& f) { f.names_size = 0; }),
        DescriptionFault::empty_names);
    add("names size -1", with([](TerminfoFile& f) { f.names_size = -1; }),
        DescriptionFault::empty_names);
    // 45 booleans, 40 numbers and 415 strings are one past the largest accepted counts.
    add("45 booleans", with([](TerminfoFile& f) { f.boolean_count = 45; }),
        DescriptionFault::too_many_booleans);
    add("40 numbers", with([](TerminfoFile& f) { f.number_count = 40; }),
        DescriptionFault::too_many_numbers);
    add("415 strings", with([](TerminfoFile& f) { f.string_count = 415; }),
        DescriptionFault::too_many_strings);
    // The names size comes before the boolean count in the file, so its fault wins.
    add("names size 0 before 45 booleans", with([](TerminfoFile& f) {
            f.names_size = 0;
            f.boolean_count = 45;
        }),
        DescriptionFault::empty_names);

    add("names not UTF-8", with([](TerminfoFile& f) { f.names = "bad\xff|name"; }),
        DescriptionFault::names_not_utf8);
    // The size equals the names without their NUL, so the last byte inside the names section is
    // not a terminator.
    add("names size one byte short",
        with([](TerminfoFile& f) { f.names_size = static_cast<std::int16_t>(f.names.size()); }),
        DescriptionFault::names_unterminated);
    // The names "colour-test|colour terminal for tests" are 37 bytes long. A cut at 12 + 37 leaves
    // out only their NUL, and a cut at 12 + 38 leaves out the boolean that follows.
    add("names cut short", good.substr(0, 12 + 5), kShortRead);
    add("names cut just before the terminator", good.substr(0, 12 + 37), kShortRead);
    // A cut at 12 + 2 keeps "t" and only the first byte of the two-byte character. The expected
    // fault is invalid UTF-8, not truncated.
    add("names cut inside a character",
        with([](TerminfoFile& f) { f.names = "t\xc3\xa9rm"; }).substr(0, 12 + 2),
        DescriptionFault::names_not_utf8);

    // The names "a" with their NUL take 2 bytes and one boolean follows, ending at offset 15. A
    // cut at 15 bytes drops exactly the alignment byte.
    TerminfoFile odd;
    odd.names = "a";
    odd.set_boolean(0);
    odd.set_number(kColors, 8);
    add("alignment byte missing", odd.bytes().substr(0, 12 + 2 + 1), kShortRead);
    add("booleans cut short", good.substr(0, 12 + 38), kShortRead);

    // numbers_at is 12 + 38 + 1 + 1 = 52. colour_terminal sets positions 0 to 13, which gives 14
    // two-byte numbers, or 28 bytes. A cut at 27 falls inside the numbers, and a cut at 28 + 100
    // falls inside the offsets.
    const std::size_t numbers_at = 12 + 38 + 1 + 1;  // names, one boolean, alignment
    add("numbers cut short", good.substr(0, numbers_at + 27), kShortRead);
    add("offsets cut short", good.substr(0, numbers_at + 28 + 100), kShortRead);

    // 0x7000 and 0x8000 both lie past the table. 0x8000 is not taken as a special value.
    add("offset past the table", with([](TerminfoFile& f) { f.set_offset(kOp, 0x7000); }),
        DescriptionFault::offset_beyond_table);
    add("offset 0x8000", with([](TerminfoFile& f) { f.set_offset(kOp, 0x8000); }),
        DescriptionFault::offset_beyond_table);
    // An offset equal to the table size starts past the last byte, so no terminator can be found.
    add("offset at the end of the table", with([](TerminfoFile& f) {
            f.set_offset(kOp, static_cast<std::uint16_t>(f.table.size()));
        }),
        DescriptionFault::missing_nul);
    add("last string without its terminator", with([](TerminfoFile& f) { f.table.pop_back(); }),
        DescriptionFault::missing_nul);
    // The final NUL is still in the file, because the trailer follows it, but it lies outside the
    // declared table.
    add("terminator only past the declared table",
        with([](TerminfoFile& f) { f.table_size = static_cast<std::int16_t>(f.table.size() - 1); }),
        DescriptionFault::missing_nul);
    // The trailer is 14 bytes, so removing 20 bytes also cuts 6 bytes off the string table.
    add("table cut short", good.substr(0, good.size() - 20), kShortRead);
    // Without a trailer, the extra declared table byte lies past the end of the file.
    add("table declared longer than the file", with([](TerminfoFile& f) {
            f.table_size = static_cast<std::int16_t>(f.table.size() + 1);
            f.trailer.clear();
        }),
        kShortRead);
    return cases;
}

TEST(TerminfoReader, RejectsMalformedFilesWithTheirReason) {
    for (const MalformedCase& c : malformed_cases()) {
        SCOPED_TRACE(c.label);
        const auto description = parse_description(c.bytes);
        ASSERT_FALSE(description);
        EXPECT_EQ(description.error(), c.failure);
    }
}

// The same files on disk: what the reader takes from a file cut short must fail as the bytes
// do, never be parsed past what was read.
TEST(TerminfoReader, RejectsMalformedFilesReadFromDisk) {
    // read_description must give the same fault, wrapped in a DescriptionFailure, as parsing the
    // bytes directly.
    const TempDir dir;
    for (const MalformedCase& c : malformed_cases()) {
        SCOPED_TRACE(c.label);
        const auto description = read_description(dir.write("m/malformed", c.bytes));
        ASSERT_FALSE(description);
        EXPECT_EQ(description.error(), DescriptionFailure(c.failure))
            << describe(description.error());
    }
}

TEST(TerminfoReader, ReadsAFileFromDisk) {
    const TempDir dir;
    const TerminfoFile file = colour_terminal();
    const auto description = read_description(dir.write("c/colour-test", file.bytes()));
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->names()[0], "colour-test");
    EXPECT_EQ(description->string("setaf"), "\x1b[3%p1%dm");
}

// The file is four times kLargestDescriptionFile, and the parse must still succeed and ignore the
// bytes beyond the description.
TEST(TerminfoReader, ReadsAFileLargerThanAnyDescription) {
    const TempDir dir;
    TerminfoFile file = colour_terminal();
    file.trailer.assign(4 * kLargestDescriptionFile, '\xff');
    const auto description = read_description(dir.write("big", file.bytes()));
    ASSERT_TRUE(description) << describe(description.error());
    EXPECT_EQ(description->number("colors"), 8u);
}

// Every section at its largest: names of 32,767 bytes with their terminator, 44 booleans,
// 39 four-byte numbers, 414 string offsets and a string table of 32,767 bytes, 66,575 bytes
// in all. The last string, setaf, ends with the table's last byte, so a reader that takes
// any less than the whole of the standard sections loses its terminator.
TEST(TerminfoReader, ReadsADescriptionOfTheLargestLegalSizeWhole) {
    // The size traced section by section: header 12, plus names 32767 (32766 characters and a
    // NUL), gives 32779. Adding 44 booleans gives 32823, which is odd, so one alignment byte
    // follows and the total reaches 32824. Then 39 × 4 numbers give 32980, 414 × 2 offsets give
    // 33808, and the 32767-byte table gives 66575.
    TerminfoFile file;
    file.format = TerminfoFile::Format::extended;
    file.names = "largest|";
    file.names.resize(32766, 'n');
    for (std::size_t i = 0; i < 44; ++i) file.set_boolean(i);
    // Number i holds i << 20, so colors at position 13 reads 13 << 20 and OTkn at position 38
    // reads 38 << 20.
    for (std::size_t i = 0; i < 39; ++i) file.set_number(i, static_cast<std::uint32_t>(i) << 20);
    // Setting an offset at position 413 raises the string count to 414 while box1 stays absent.
    file.set_offset(413, 0xFFFF);
    file.set_string(kSgr0, "\x1b[m");
    constexpr std::string_view kLast = "\x1b[38;5;%p1%dm";
    // The table is padded so that setaf's template and its NUL end exactly at byte 32767.
    file.table.resize(32767 - kLast.size() - 1, 'f');
    file.set_string(kSetaf, kLast);
    ASSERT_EQ(file.table.size(), 32767u);

    const TempDir dir;
    // Extended capabilities behind the string table change nothing.
    for (const std::string_view trailer : {""sv, "\x01\x00\x00\x00\x01\x00\x03\x00"sv}) {
        SCOPED_TRACE(trailer.size());
        file.trailer = trailer;
        const std::string bytes = file.bytes();
        ASSERT_EQ(bytes.size(), 66'575u + trailer.size());
        const auto description = read_description(dir.write("l/largest", bytes));
        ASSERT_TRUE(description) << describe(description.error());
        ASSERT_EQ(description->names().size(), 2u);
        EXPECT_EQ(description->names()[0], "largest");
        // The second name is whatever follows the 8 bytes of "largest|".
        EXPECT_EQ(description->names()[1].size(), 32766u - 8);
        EXPECT_TRUE(description->boolean("OTxr"));
        EXPECT_EQ(description->number("colors"), 13u << 20);
        EXPECT_EQ(description->number("OTkn"), 38u << 20);
        EXPECT_EQ(description->string("sgr0"), "\x1b[m");
        EXPECT_EQ(description->string("setaf"), kLast);
        EXPECT_EQ(description->string("box1"), std::nullopt);
    }
}

// A missing file and a missing parent directory both report ENOENT, and a directory reports
// EISDIR. A path with an embedded NUL is expected to fail as InvalidInput.
TEST(TerminfoReader, FailsWithTheSystemError) {
    const TempDir dir;
    dir.make_directory("a-directory");
    struct Case {
        std::string_view relative;
        int code;
    };
    constexpr std::array<Case, 3> kCases{{
        {"missing", ENOENT},
        {"a-directory", EISDIR},
        {"missing/below", ENOENT},
    }};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.relative);
        const auto description = read_description(dir.path(c.relative));
        ASSERT_FALSE(description);
        EXPECT_EQ(description.error(), DescriptionFailure(IoError::os(c.code)))
            << describe(description.error());
    }
    const auto with_nul = read_description("with\0nul"s);
    ASSERT_FALSE(with_nul);
    ASSERT_TRUE(std::holds_alternative<IoError>(with_nul.error()));
    EXPECT_EQ(std::get<IoError>(with_nul.error()).kind(), ErrorKind::InvalidInput);
}

// A read of a FIFO without a writer or of /dev/zero would block or never end: the reader
// must turn both down at once. The check runs in a child process under an alarm, so a hang
// fails the test instead of stopping the suite.
TEST(TerminfoReader, TurnsDownFilesThatAreNotRegular) {
    const TempDir dir;
    const std::string fifo = dir.make_fifo("f/fifo");
    for (const std::string& path : {fifo, "/dev/zero"s, "/dev/null"s, "/dev/tty"s}) {
        SCOPED_TRACE(path);
        // The empty pattern for /dev/tty matches any output, so for that path only the exit code
        // is checked.
        EXPECT_EXIT(
            {
                ::alarm(5);
                const auto description = read_description(path);
                std::fputs(description ? "read" : describe(description.error()).c_str(), stderr);
                std::_Exit(description ? 1 : 0);
            },
            testing::ExitedWithCode(0),
            path == "/dev/tty"
                ? ""
                : "^Error \\{ kind: InvalidInput, message: \"not a regular file\" \\}$");
    }
}

// open returns the lowest free descriptor, so a descriptor still held after read_description would
// move the next one higher than before. The paths cover success, a parse fault, a directory and a
// FIFO.
TEST(TerminfoReader, ClosesTheFileOnEveryPath) {
    const TempDir dir;
    const std::string fifo = dir.make_fifo("fifo");
    const std::array<std::string, 4> paths{
        dir.write("good", colour_terminal().bytes()),
        dir.write("bad", "\x1a\x01\xfe\xff"s),
        dir.make_directory("directory"),
        fifo,
    };
    const auto lowest_free_descriptor = [] {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(fd);
        return fd;
    };
    const int before = lowest_free_descriptor();
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        (void)read_description(path);
        EXPECT_EQ(lowest_free_descriptor(), before);
    }
}

}  // namespace
