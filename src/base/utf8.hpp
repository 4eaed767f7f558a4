#pragma once

#include <cstddef>
#include <string_view>

// One step of strict UTF-8 decoding.
struct Utf8Sequence {
    char32_t code_point;  // meaningful only when valid
    std::size_t length;   // the whole sequence, or the maximal invalid subpart (at least 1)
    bool valid;
};

// Decodes the sequence at the start of `bytes`, which must not be empty. Only well-formed
// sequences are valid: shortest forms, no surrogates (U+D800..U+DFFF), nothing above
// U+10FFFF. An invalid stretch follows the Unicode "maximal subpart" practice: it ends as
// soon as a byte could not continue a well-formed sequence, so that byte starts afresh and
// a truncated sequence never swallows the character after it.
//
// The allowed range of the second byte depends on the lead byte (the well-formed byte
// sequences of the Unicode standard): that is where overlong forms (E0 80..9F, F0 80..8F),
// surrogates (ED A0..BF) and values above U+10FFFF (F4 90..BF) are refused. C0, C1 and
// F5..FF never start a sequence. Defined here so that the per-character loops of its
// callers keep their ASCII case inline.
[[nodiscard]] constexpr auto decode_utf8(std::string_view bytes) -> Utf8Sequence {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t length = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {0, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        if (i == bytes.size()) return {0, i, false};
        const auto next = static_cast<unsigned char>(bytes[i]);
        if (next < low || next > high) return {0, i, false};
        value = (value << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {value, length, true};
}

// True when the bytes are well-formed UTF-8 through and through (every sequence valid by
// decode_utf8).
[[nodiscard]] auto is_valid_utf8(std::string_view bytes) -> bool;
