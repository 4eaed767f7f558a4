#pragma once

#include <string>
#include <string_view>

// The text debug form: the text between double quotes, with \" \\ \t \r \n \0 escaped,
// characters that are not printable and grapheme extenders as \u{hex} (lowercase, no
// leading zeros), a single quote and every other character as it is.
//
// Bytes that are not part of a valid UTF-8 sequence are written one by one as \xNN
// (uppercase hex). Invalid stretches are those of decode_utf8 (the "maximal subpart"
// practice), so a truncated sequence never swallows the character after it:
// "\xE2\x82A" gives "\xE2\x82A", and "\xE2\x82\xE2\x82\xAC" gives \xE2\x82 followed by
// the euro sign as it is.
[[nodiscard]] auto debug_text(std::string_view bytes) -> std::string;
