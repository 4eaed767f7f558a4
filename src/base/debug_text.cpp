#include "base/debug_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/unicode_tables.hpp"

namespace {

// One step of strict UTF-8 decoding.
struct Decoded {
    char32_t code_point;  // meaningful only when valid
    std::size_t length;   // the whole sequence, or the maximal invalid subpart (at least 1)
    bool valid;
};

// Decodes the sequence at the start of `bytes` (not empty). The allowed range of the second
// byte depends on the lead byte (the well-formed byte sequences of the Unicode standard):
// that is where overlong forms (E0 80..9F, F0 80..8F), surrogates (ED A0..BF) and values
// above U+10FFFF (F4 90..BF) are refused. C0, C1 and F5..FF never start a sequence.
auto decode_one(std::string_view bytes) -> Decoded {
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

// Not printable or a grapheme extender, by the generated tables. `c` is a Unicode scalar
// value, so its plane is below 17.
auto needs_unicode_escape(char32_t c) -> bool {
    const EscapePlane& plane = kEscapePlanes[c >> 16];
    const auto first = kEscapeBoundaries.begin() + plane.begin;
    const auto last = kEscapeBoundaries.begin() + plane.end;
    const auto low_bits = static_cast<std::uint16_t>(c & 0xFFFF);
    const auto flips = std::upper_bound(first, last, low_bits) - first;
    return plane.escaped_at_start != (flips % 2 == 1);
}

void append_char(std::string& out, char32_t c, std::string_view encoded) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\t': out += "\\t"; return;
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        case '\0': out += "\\0"; return;
        default: break;
    }
    // Printable ASCII is the common case and needs no table search.
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return;
    }
    if (needs_unicode_escape(c)) {
        char digits[8];
        const auto end =
            std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c), 16).ptr;
        out += "\\u{";
        out.append(digits, end);
        out += '}';
        return;
    }
    out += encoded;
}

void append_byte_escape(std::string& out, unsigned char byte) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

}  // namespace

auto is_valid_utf8(std::string_view bytes) -> bool {
    // Called for every argument and environment value looked at during start-up, which are
    // nearly always ASCII: skip eight bytes at a time while no high bit is set.
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t i = 0;
    while (i < bytes.size()) {
        while (bytes.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & kHighBits) != 0) break;
            i += 8;
        }
        if (i == bytes.size()) break;
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded step = decode_one(bytes.substr(i));
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}

auto debug_text(std::string_view bytes) -> std::string {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Decoded step = decode_one(bytes.substr(i));
        const std::string_view sequence = bytes.substr(i, step.length);
        if (step.valid) {
            append_char(out, step.code_point, sequence);
        } else {
            for (const char byte : sequence) {
                append_byte_escape(out, static_cast<unsigned char>(byte));
            }
        }
        i += step.length;
    }
    out += '"';
    return out;
}
