/*
 * Escapes arbitrary bytes for the JSON and XML reports in one pass: a byte below 0x80 is handled
 * on its own by a switch of escapes, while a byte at or above it hands the rest to decode_utf8 and
 * the whole sequence it reports is consumed at once, valid ones copied unchanged.
 */
#include "report/escape.hpp"

#include "base/utf8.hpp"

namespace {

// Upper-case digits, so an escaped byte always reads as two characters such as 0A.
constexpr char kHex[] = "0123456789ABCDEF";

void append_hex_byte(std::string& out, unsigned char byte) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0xF]);
}

}  // namespace

auto json_string(std::string_view bytes) -> std::string {
    std::string out;
    out.reserve(bytes.size() + 2);
    out.push_back('"');
    while (!bytes.empty()) {
        const auto byte = static_cast<unsigned char>(bytes.front());
        if (byte >= 0x80) {
            const Utf8Sequence sequence = decode_utf8(bytes);
            if (sequence.valid) {
                out.append(bytes.substr(0, sequence.length));
            } else {
                for (std::size_t i = 0; i < sequence.length; ++i) {
                    out.append("\\uDC");
                    append_hex_byte(out, static_cast<unsigned char>(bytes[i]));
                }
            }
            bytes.remove_prefix(sequence.length);
            continue;
        }
        switch (byte) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\t':
                out.append("\\t");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    out.append("\\u00");
                    append_hex_byte(out, byte);
                } else {
                    out.push_back(static_cast<char>(byte));
                }
        }
        bytes.remove_prefix(1);
    }
    out.push_back('"');
    return out;
}

auto xml_escaped(std::string_view bytes, XmlPlace place) -> std::string {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto byte = static_cast<unsigned char>(bytes.front());
        if (byte >= 0x80) {
            const Utf8Sequence sequence = decode_utf8(bytes);
            if (!sequence.valid) {
                for (std::size_t i = 0; i < sequence.length; ++i) {
                    out.append("\\x");
                    append_hex_byte(out, static_cast<unsigned char>(bytes[i]));
                }
            } else if (sequence.code_point == 0xFFFE || sequence.code_point == 0xFFFF) {
                out.append(sequence.code_point == 0xFFFE ? "\\u{FFFE}" : "\\u{FFFF}");
            } else {
                out.append(bytes.substr(0, sequence.length));
            }
            bytes.remove_prefix(sequence.length);
            continue;
        }
        const bool in_attribute = place == XmlPlace::attribute;
        switch (byte) {
            case '&':
                out.append("&amp;");
                break;
            case '<':
                out.append("&lt;");
                break;
            case '>':
                out.append("&gt;");
                break;
            case '"':
                out.append(in_attribute ? "&quot;" : "\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            // Line end and carriage return become character references in text as well as
            // attributes, while the quote and tab stay literal in text and are referenced only
            // inside an attribute.
            case '\n':
                out.append("&#10;");
                break;
            case '\t':
                out.append(in_attribute ? "&#9;" : "\t");
                break;
            case '\r':
                out.append("&#13;");
                break;
            default:
                // Unlike the JSON form, 0x7F passes through here; the other controls become \xXX,
                // so 0x01 becomes \x01.
                if (byte < 0x20) {
                    out.append("\\x");
                    append_hex_byte(out, byte);
                } else {
                    out.push_back(static_cast<char>(byte));
                }
        }
        bytes.remove_prefix(1);
    }
    return out;
}
