#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// A UTF-8 decoder written the textbook way, independent of the lead-byte ranges the product
// uses: take the length from the lead byte, gather the payload bits, then reject values that
// are overlong, surrogates or beyond U+10FFFF. The tests and the fuzzer hold the product's
// decoder against it.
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
