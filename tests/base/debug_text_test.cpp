#include "base/debug_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode_tables.hpp"
#include "needs_package.hpp"
#include "reference_utf8.hpp"

namespace {

using namespace std::string_view_literals;

struct DebugCase {
    std::string_view input;
    std::string_view expected;
};

// Every escape and each class of character, written out byte by byte so that the test
// does not depend on how this file is encoded.
constexpr std::array kCharacterCases{
    DebugCase{""sv, R"("")"sv},
    DebugCase{"plain text, 'quoted'"sv, R"("plain text, 'quoted'")"sv},
    DebugCase{"say \"hi\""sv, R"("say \"hi\"")"sv},
    DebugCase{"C:\\dir\\"sv, R"("C:\\dir\\")"sv},
    DebugCase{"a\tb\rc\nd"sv, R"("a\tb\rc\nd")"sv},
    DebugCase{"a\0b\0"sv, R"("a\0b\0")"sv},
    // C0 controls other than the named ones, DEL and a C1 control (Cc).
    DebugCase{"\x01\x1b\x1f\x7f"sv, R"("\u{1}\u{1b}\u{1f}\u{7f}")"sv},
    DebugCase{"\xc2\x85"sv, R"("\u{85}")"sv},
    // The first and last C1 controls: U+0080 is a character here, never the byte \x80.
    DebugCase{"\xc2\x80\xc2\x9f"sv, R"("\u{80}\u{9f}")"sv},
    // Space separators: U+0020 stands, U+00A0 and U+3000 (Zs) do not; line and paragraph
    // separators (Zl, Zp).
    DebugCase{" \xc2\xa0 \xe3\x80\x80"sv, R"(" \u{a0} \u{3000}")"sv},
    DebugCase{"\xe2\x80\xa8\xe2\x80\xa9"sv, R"("\u{2028}\u{2029}")"sv},
    // Format characters (Cf): soft hyphen, zero width space, ZWJ, BOM, a language tag.
    DebugCase{"\xc2\xad\xe2\x80\x8b\xe2\x80\x8d\xef\xbb\xbf"sv,
              R"("\u{ad}\u{200b}\u{200d}\u{feff}")"sv},
    DebugCase{"\xf3\xa0\x80\x81"sv, R"("\u{e0001}")"sv},
    // Private use (Co) in the BMP and in plane 15.
    DebugCase{"\xee\x80\x80\xf3\xb0\x80\x80"sv, R"("\u{e000}\u{f0000}")"sv},
    // Unassigned (Cn) next to assigned neighbours: U+0377 stands, U+0378 does not, U+037A
    // stands again; the noncharacters U+FFFF and U+10FFFF.
    DebugCase{"\xcd\xb7\xcd\xb8\xcd\xba"sv, "\"\xcd\xb7\\u{378}\xcd\xba\""sv},
    DebugCase{"\xef\xbf\xbf\xf4\x8f\xbf\xbf"sv, R"("\u{ffff}\u{10ffff}")"sv},
    // Grapheme extenders: a combining acute (Mn), an enclosing circle (Me), a spacing mark
    // that extends (U+09BE, Mc), a halfwidth voiced mark (U+FF9E, Lm) and a variation
    // selector in plane 14.
    DebugCase{"e\xcc\x81"sv, R"("e\u{301}")"sv},
    DebugCase{"\xe2\x83\x9d\xe0\xa6\xbe\xef\xbe\x9e"sv, R"("\u{20dd}\u{9be}\u{ff9e}")"sv},
    DebugCase{"\xf3\xa0\x84\x80"sv, R"("\u{e0100}")"sv},
    // A combining mark that is not a grapheme extender (U+0903 DEVANAGARI SIGN VISARGA, Mc).
    DebugCase{"\xe0\xa4\x95\xe0\xa4\x83"sv, "\"\xe0\xa4\x95\xe0\xa4\x83\""sv},
    // Printable characters beyond ASCII stand as they are: Latin, CJK, an emoji, the first
    // code point of plane 1, a CJK extension character in plane 2.
    DebugCase{"\xc2\xa1\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"sv,
              "\"\xc2\xa1\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\""sv},
    DebugCase{"\xf0\x90\x80\x80\xf0\xa0\x80\x80"sv, "\"\xf0\x90\x80\x80\xf0\xa0\x80\x80\""sv},
};

TEST(DebugText, EscapesExactlyTheUnprintableCharacters) {
    for (const auto& [input, expected] : kCharacterCases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(debug_text(input), expected);
    }
}

// Each byte of an invalid stretch is shown on its own; the decoding resumes at the first
// byte that cannot continue the broken sequence.
constexpr std::array kInvalidCases{
    DebugCase{"\xff"sv, R"("\xFF")"sv},
    DebugCase{"\x80\xbf"sv, R"("\x80\xBF")"sv},
    DebugCase{"\xfe\xf8\xf5"sv, R"("\xFE\xF8\xF5")"sv},
    // Truncated sequences, at the end and followed by something valid.
    DebugCase{"\xc3"sv, R"("\xC3")"sv},
    DebugCase{"\xe2\x82"sv, R"("\xE2\x82")"sv},
    DebugCase{"\xf0\x9f\x98"sv, R"("\xF0\x9F\x98")"sv},
    DebugCase{"\xe2\x82z\n"sv, R"("\xE2\x82z\n")"sv},
    DebugCase{"\xe2\x28\xa1"sv, R"("\xE2(\xA1")"sv},
    DebugCase{"\xc3\xc3\xa9"sv, "\"\\xC3\xc3\xa9\""sv},
    DebugCase{"\xe2\x82\xe2\x82\xac"sv, "\"\\xE2\\x82\xe2\x82\xac\""sv},
    DebugCase{"\xf0\x9f\x98\xf0\x9f\x98\x80"sv, "\"\\xF0\\x9F\\x98\xf0\x9f\x98\x80\""sv},
    // Overlong forms.
    DebugCase{"\xc0\x80\xc1\xbf"sv, R"("\xC0\x80\xC1\xBF")"sv},
    DebugCase{"\xe0\x80\x80\xe0\x9f\xbf"sv, R"("\xE0\x80\x80\xE0\x9F\xBF")"sv},
    DebugCase{"\xf0\x80\x80\x80\xf0\x8f\xbf\xbf"sv, R"("\xF0\x80\x80\x80\xF0\x8F\xBF\xBF")"sv},
    // Surrogates, encoded as if they were characters; U+D7FF just below them is valid
    // (and unassigned).
    DebugCase{"\xed\xa0\x80\xed\xbf\xbf"sv, R"("\xED\xA0\x80\xED\xBF\xBF")"sv},
    DebugCase{"\xed\x9f\xbf"sv, R"("\u{d7ff}")"sv},
    // Above U+10FFFF.
    DebugCase{"\xf4\x90\x80\x80\xf5\x80\x80\x80"sv, R"("\xF4\x90\x80\x80\xF5\x80\x80\x80")"sv},
    // Invalid bytes among escapes and characters.
    DebugCase{"ok\xff\"x\\\0\xc3\xa9\x80"sv, "\"ok\\xFF\\\"x\\\\\\0\xc3\xa9\\x80\""sv},
};

TEST(DebugText, WritesEachInvalidByteAsUppercaseHex) {
    for (const auto& [input, expected] : kInvalidCases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(debug_text(input), expected);
    }
}

auto parse_hex(const std::string& digits) -> char32_t {
    return static_cast<char32_t>(std::stoul(digits, nullptr, 16));
}

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr std::string_view kUnicodeDataDir = "/usr/share/unicode/";

// Which code points the system's Unicode data files (Debian's unicode-data) say must be
// escaped, read here with a second parser; nullopt when the files are missing or of
// another Unicode version than the generated tables.
auto escaped_by_data_files() -> std::optional<std::vector<bool>> {
    std::ifstream properties(std::string(kUnicodeDataDir) + "DerivedCoreProperties.txt");
    std::ifstream data(std::string(kUnicodeDataDir) + "UnicodeData.txt");
    std::string line;
    if (!properties || !data || !std::getline(properties, line)) return std::nullopt;
    if (line != "# DerivedCoreProperties-" + std::string(kUnicodeVersion) + ".txt") {
        return std::nullopt;
    }

    // Unlisted code points are unassigned (Cn), so everything starts escaped.
    std::vector<bool> escaped(kMaxCodePoint + 1, true);
    char32_t range_first = 0;
    while (std::getline(data, line)) {
        const auto semicolon1 = line.find(';');
        const auto semicolon2 = line.find(';', semicolon1 + 1);
        const char32_t code = parse_hex(line.substr(0, semicolon1));
        const std::string name = line.substr(semicolon1 + 1, semicolon2 - semicolon1 - 1);
        const std::string category = line.substr(semicolon2 + 1, 2);
        const bool unprintable = category[0] == 'C' || category == "Zl" || category == "Zp" ||
                                 (category == "Zs" && code != U' ');
        if (name.ends_with(", First>")) {
            range_first = code;
            continue;
        }
        const char32_t first = name.ends_with(", Last>") ? range_first : code;
        for (char32_t c = first; c <= code; ++c) escaped[c] = unprintable;
    }

    while (std::getline(properties, line)) {
        const auto semicolon = line.find(';');
        if (line.empty() || line[0] == '#' || semicolon == std::string::npos) continue;
        if (line.compare(semicolon, 18, "; Grapheme_Extend ") != 0) continue;
        const auto dots = line.find("..");
        const char32_t first = parse_hex(line.substr(0, semicolon));
        const char32_t last = dots < semicolon ? parse_hex(line.substr(dots + 2)) : first;
        for (char32_t c = first; c <= last; ++c) escaped[c] = true;
    }
    return escaped;
}

auto hex(char32_t c) -> std::string {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[c & 0xF]);
        c >>= 4;
    } while (c != 0);
    return out;
}

TEST(DebugText, ClassifiesEveryCodePointLikeTheUnicodeDataFiles) {
    const auto escaped = escaped_by_data_files();
    if (!escaped) {
        GTEST_SKIP() << needs_package(
            "unicode-data", "the Unicode " + std::string(kUnicodeVersion) + " data files in " +
                                std::string(kUnicodeDataDir));
    }
    for (char32_t c = 0; c <= kMaxCodePoint; ++c) {
        if (c == 0xD800) c = 0xE000;  // surrogates have no UTF-8 form
        if (c == '\0' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '\\') continue;
        const std::string encoded = reference_encode(c);
        const std::string expected =
            (*escaped)[c] ? "\"\\u{" + hex(c) + "}\"" : "\"" + encoded + "\"";
        ASSERT_EQ(debug_text(encoded), expected) << "U+" << hex(c);
    }
}

}  // namespace
