#pragma once

#include <string>
#include <string_view>

// Any bytes as a JSON string, quotes included: " and \ escaped, the usual short escapes,
// other control characters as \u00XX, and each byte that is not part of valid UTF-8 as
// \uDCXX (a lone low surrogate, which no valid text holds, so the bytes come back exactly).
[[nodiscard]] auto json_string(std::string_view bytes) -> std::string;

// Any bytes as XML 1.0 text, or as an attribute value when `attribute` is set: the markup
// characters as entities, and what XML 1.0 cannot hold at all (control characters but tab,
// line end and carriage return, U+FFFE, U+FFFF, bytes that are not valid UTF-8) as \xXX or
// \u{FFFE}, with a backslash itself doubled, so that undoing the escapes gives the bytes back.
enum class XmlPlace { text, attribute };
[[nodiscard]] auto xml_escaped(std::string_view bytes, XmlPlace place) -> std::string;
