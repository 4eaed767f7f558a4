#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "base/debug_text.hpp"
#include "reference_utf8.hpp"

namespace {

using namespace std::string_view_literals;

struct DecodeCase {
    std::string_view input;
    bool valid;
    std::size_t length;
    char32_t code_point;  // checked only when valid
};

// The first and last lead bytes of each range, with the second bytes where the range
// narrows, and every way a sequence can break off. Only the first sequence is decoded; what
// follows it is never looked at.
constexpr std::array kDecodeCases{
    DecodeCase{"\0"sv, true, 1, 0},
    DecodeCase{"\x7f"sv, true, 1, 0x7F},
    DecodeCase{"A\xff"sv, true, 1, U'A'},
    // Two bytes: C2..DF.
    DecodeCase{"\xc2\x80"sv, true, 2, 0x80},
    DecodeCase{"\xdf\xbf"sv, true, 2, 0x7FF},
    DecodeCase{"\xc3\xa9rest"sv, true, 2, 0xE9},
    DecodeCase{"\xc0\x80"sv, false, 1},
    DecodeCase{"\xc1\xbf"sv, false, 1},
    DecodeCase{"\xc2\x7f"sv, false, 1},
    DecodeCase{"\xc2\xc0"sv, false, 1},
    DecodeCase{"\xc3"sv, false, 1},
    // Three bytes: E0 from A0, ED up to 9F, EF the last.
    DecodeCase{"\xe0\xa0\x80"sv, true, 3, 0x800},
    DecodeCase{"\xe0\x9f\xbf"sv, false, 1},
    DecodeCase{"\xe1\x80\x80"sv, true, 3, 0x1000},
    DecodeCase{"\xed\x9f\xbf"sv, true, 3, 0xD7FF},
    DecodeCase{"\xed\xa0\x80"sv, false, 1},
    DecodeCase{"\xee\x80\x80"sv, true, 3, 0xE000},
    DecodeCase{"\xef\xbf\xbf"sv, true, 3, 0xFFFF},
    DecodeCase{"\xe2\x82\xac"sv, true, 3, 0x20AC},
    DecodeCase{"\xe2\x82"sv, false, 2},
    DecodeCase{"\xe2\x82z"sv, false, 2},
    DecodeCase{"\xe2\x82\xe2\x82\xac"sv, false, 2},
    DecodeCase{"\xe2(\xa1"sv, false, 1},
    // Four bytes: F0 from 90, F4 up to 8F; F5 and above never lead.
    DecodeCase{"\xf0\x90\x80\x80"sv, true, 4, 0x10000},
    DecodeCase{"\xf0\x8f\xbf\xbf"sv, false, 1},
    DecodeCase{"\xf0\x9f\x98\x80"sv, true, 4, 0x1F600},
    DecodeCase{"\xf4\x8f\xbf\xbf"sv, true, 4, 0x10FFFF},
    DecodeCase{"\xf4\x90\x80\x80"sv, false, 1},
    DecodeCase{"\xf0\x9f\x98"sv, false, 3},
    DecodeCase{"\xf0\x9f\x98z"sv, false, 3},
    DecodeCase{"\xf0\x9f"sv, false, 2},
    DecodeCase{"\xf5\x80\x80\x80"sv, false, 1},
    DecodeCase{"\xff"sv, false, 1},
    // A continuation byte alone.
    DecodeCase{"\x80"sv, false, 1},
    DecodeCase{"\xbf\xbf"sv, false, 1},
};

TEST(Utf8, DecodesTheFirstSequenceOrItsMaximalInvalidSubpart) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(debug_text(c.input));
        const Utf8Sequence got = decode_utf8(c.input);
        EXPECT_EQ(got.valid, c.valid);
        EXPECT_EQ(got.length, c.length);
        if (c.valid) {
            EXPECT_EQ(got.code_point, c.code_point);
        }
    }
}

struct ValidityCase {
    std::string_view input;
    bool valid;
};

constexpr std::array kValidityCases{
    ValidityCase{""sv, true},
    ValidityCase{"\0"sv, true},
    ValidityCase{"PATH=/usr/bin:/bin"sv, true},
    ValidityCase{"\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbf"sv, true},
    ValidityCase{"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"sv, true},
    ValidityCase{"\xed\x9f\xbf\xee\x80\x80"sv, true},
    ValidityCase{"\xff"sv, false},
    ValidityCase{"\xc0\x80"sv, false},
    ValidityCase{"\xe0\x9f\xbf"sv, false},
    ValidityCase{"\xf0\x8f\xbf\xbf"sv, false},
    ValidityCase{"\xed\xa0\x80"sv, false},
    ValidityCase{"\xf4\x90\x80\x80"sv, false},
    ValidityCase{"\xf8\x88\x80\x80\x80"sv, false},
    ValidityCase{"\xc3\x28"sv, false},
};

TEST(IsValidUtf8, AcceptsOnlyWellFormedText) {
    for (const auto& [input, valid] : kValidityCases) {
        SCOPED_TRACE(debug_text(input));
        EXPECT_EQ(is_valid_utf8(input), valid);
    }
}

// ASCII runs are checked eight bytes at a time; a fault must be found wherever it falls
// within or across those words, and a valid character there must not stop the check.
TEST(IsValidUtf8, ChecksEveryOffsetOfLongAsciiRuns) {
    constexpr std::array kInserts{
        ValidityCase{"\x80"sv, false},     ValidityCase{"\xff"sv, false},
        ValidityCase{"\xe2\x82"sv, false}, ValidityCase{"\xed\xa0\x80"sv, false},
        ValidityCase{"\xc3\xa9"sv, true},  ValidityCase{"\xf0\x9f\x98\x80"sv, true},
    };
    const std::string ascii = "abcdefghijklmnopqrstuvwx";
    for (const auto& [insert, valid] : kInserts) {
        for (std::size_t offset = 0; offset <= ascii.size(); ++offset) {
            const std::string text = ascii.substr(0, offset).append(insert) + ascii.substr(offset);
            SCOPED_TRACE(debug_text(text));
            EXPECT_EQ(is_valid_utf8(text), valid);
            // After a valid character the rest must still be checked.
            EXPECT_FALSE(is_valid_utf8(text + "\xc3\xa9" + ascii + "\x80"));
        }
    }
}

auto reference_valid(std::string_view bytes) -> bool {
    for (std::size_t i = 0; i < bytes.size();) {
        const ReferenceSequence step = reference_decode(bytes.substr(i));
        if (step.length == 0) return false;
        i += step.length;
    }
    return true;
}

// Both the decoder and the whole-text check against the reference. An invalid start only
// has to advance by at least one byte and stay within the input; its exact length is the
// table's business above.
auto agrees(std::string_view bytes) -> testing::AssertionResult {
    const Utf8Sequence got = decode_utf8(bytes);
    const ReferenceSequence want = reference_decode(bytes);
    if (got.valid != (want.length != 0)) {
        return testing::AssertionFailure() << debug_text(bytes) << ": validity differs";
    }
    if (got.length < 1 || got.length > bytes.size()) {
        return testing::AssertionFailure() << debug_text(bytes) << ": length " << got.length;
    }
    if (got.valid && (got.length != want.length || got.code_point != want.value)) {
        return testing::AssertionFailure() << debug_text(bytes) << ": decoded differently";
    }
    if (is_valid_utf8(bytes) != reference_valid(bytes)) {
        return testing::AssertionFailure() << debug_text(bytes) << ": is_valid_utf8 differs";
    }
    return testing::AssertionSuccess();
}

TEST(Utf8, AgreesWithReferenceDecoderOnShortSequences) {
    std::string bytes;
    // Every one- and two-byte string, and every three-byte string with a lead from C0 up.
    for (unsigned a = 0; a < 256; ++a) {
        bytes.assign(1, static_cast<char>(a));
        ASSERT_TRUE(agrees(bytes));
        for (unsigned b = 0; b < 256; ++b) {
            bytes.assign({static_cast<char>(a), static_cast<char>(b)});
            ASSERT_TRUE(agrees(bytes));
            if (a < 0xC0) continue;
            for (unsigned c = 0; c < 256; ++c) {
                bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                ASSERT_TRUE(agrees(bytes));
            }
        }
    }
    // Four-byte strings: every lead from F0 and second byte, with a spread of later bytes.
    constexpr std::array<unsigned char, 9> kLater{0x00, 0x41, 0x7F, 0x80, 0x8F,
                                                  0x90, 0xBF, 0xC0, 0xFF};
    for (unsigned a = 0xF0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            for (const unsigned char c : kLater) {
                for (const unsigned char d : kLater) {
                    bytes.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                  static_cast<char>(d)});
                    ASSERT_TRUE(agrees(bytes));
                }
            }
        }
    }
}

}  // namespace
