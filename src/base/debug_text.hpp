#pragma once

#include <string>
#include <string_view>

// The text debug form: the text between double quotes, with \" \\ \t \r \n \0 escaped,
// characters that are not printable and grapheme extenders as \u{hex}, and every byte
// that is not part of a valid UTF-8 sequence as \xNN.
[[nodiscard]] auto debug_text(std::string_view bytes) -> std::string;

// True when the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
[[nodiscard]] auto is_valid_utf8(std::string_view bytes) -> bool;
