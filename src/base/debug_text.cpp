/*
 * Builds a quoted, escaped debug form of a byte string: it walks the bytes in decode_utf8 steps,
 * sends each valid character through the named escapes, an ASCII fast path and a table lookup, and
 * writes each byte of an invalid step as \xNN.
 */
#include "base/debug_text.hpp"

#include <algorithm>
#include <cstdint>

#include "base/number_text.hpp"
#include "base/unicode_tables.hpp"
#include "base/utf8.hpp"

namespace {

// Not printable or a grapheme extender, by the generated tables. `c` is a Unicode scalar
// value, so its plane is below 17.
auto needs_unicode_escape(char32_t c) -> bool {
    // Each plane's boundaries are sorted low-16-bit points where escaping flips; upper_bound
    // counts those at or below the character, and an odd count inverts the plane's starting state.
    const EscapePlane& plane = kEscapePlanes[c >> 16];
    const auto first = kEscapeBoundaries.begin() + plane.begin;
    const auto last = kEscapeBoundaries.begin() + plane.end;
    const auto low_bits = static_cast<std::uint16_t>(c & 0xFFFF);
    const auto flips = std::upper_bound(first, last, low_bits) - first;
    return plane.escaped_at_start != (flips % 2 == 1);
}

void append_char(std::string& out, char32_t c, std::string_view encoded) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\t':
            out += "\\t";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\0':
            out += "\\0";
            return;
        default:
            break;
    }
    // Printable ASCII is the common case and needs no table search.
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return;
    }
    if (needs_unicode_escape(c)) {
        out.append("\\u{").append(number_text(static_cast<std::uint32_t>(c), 16)).append("}");
        return;
    }
    out += encoded;
}

void append_byte_escape(std::string& out, unsigned char byte) {
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    out += "\\x";
    // High nibble first with uppercase digits, so byte 0xE2 gives \xE2.
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

}  // namespace

auto debug_text(std::string_view bytes) -> std::string {
    std::string out;
    // Two more bytes for the quotes; escapes can still grow the string past this.
    out.reserve(bytes.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < bytes.size()) {
        const Utf8Sequence step = decode_utf8(bytes.substr(i));
        const std::string_view sequence = bytes.substr(i, step.length);
        if (step.valid) {
            append_char(out, step.code_point, sequence);
        } else {
            // Bytes of an invalid stretch are escaped one by one, so the next valid character
            // starts a fresh step.
            for (const char byte : sequence) {
                append_byte_escape(out, static_cast<unsigned char>(byte));
            }
        }
        i += step.length;
    }
    out += '"';
    return out;
}
