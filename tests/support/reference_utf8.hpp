#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// A UTF-8 decoder and encoder written the textbook way, independent of the lead-byte ranges the
// product uses: take the length from the lead byte, gather the payload bits, then reject values
// that are overlong, surrogates or beyond U+10FFFF. The tests and the fuzzer hold the product's
// decoder against it, and build their inputs with the encoder.
struct ReferenceSequence {
    std::size_t length;  // 0 when the bytes do not start with a well-formed sequence
    char32_t value;
};

// `bytes` is not empty.
[[nodiscard]] inline auto reference_decode(std::string_view bytes) -> ReferenceSequence {
    constexpr std::array<char32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t value = 0;
    if ((lead & 0x80) == 0) {
        length = 1, value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07;
    } else {
        return {0, 0};
    }
    if (bytes.size() < length) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[k]);
        if ((next & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (next & 0x3F);
    }
    if (length > 1 && value < kSmallest[length]) return {0, 0};
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return {0, 0};
    return {length, value};
}

// The UTF-8 bytes of `c`, which is at most U+10FFFF; surrogates are encoded like any other
// value, so that tests can build ill-formed input too.
[[nodiscard]] inline auto reference_encode(char32_t c) -> std::string {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}
