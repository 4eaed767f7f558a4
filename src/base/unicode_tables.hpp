#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The Unicode data behind the text debug form, generated into unicode_tables.cpp by
// tools/gen_unicode_tables.py. A code point is "escaped" when the debug form writes it as
// \u{...}: it is not printable (general category Cc, Cf, Cs, Co, Cn, Zl, Zp, or Zs other
// than U+0020) or it is a grapheme extender (Grapheme_Extend).
//
// The escaped set is stored per plane as the sorted low 16 bits of each code point where
// the state flips, so the whole table is a few KiB of constant data that needs no start-up
// work and is searched with one binary search.

// Version of the Unicode Character Database the tables were generated from, e.g. "15.0.0".
extern const std::string_view kUnicodeVersion;

struct EscapePlane {
    std::uint16_t begin;  // this plane's boundaries are kEscapeBoundaries[begin, end)
    std::uint16_t end;
    bool escaped_at_start;  // state of the plane's first code point, before any flip
};

extern const std::array<EscapePlane, 17> kEscapePlanes;
extern const std::span<const std::uint16_t> kEscapeBoundaries;
