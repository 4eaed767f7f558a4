// Feeds arbitrary bytes to debug_text and reads the result back with a decoder of its own:
// every escape must stand for exactly the input bytes it replaced, the form must be valid
// UTF-8 between two quotes, and \xNN must appear exactly when is_valid_utf8 says no.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/debug_text.hpp"
#include "base/utf8.hpp"
#include "reference_utf8.hpp"

namespace {

// Prints the failed rule, the input's size and the form (valid UTF-8 whenever the second check has
// passed), then aborts so the fuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* what, std::string_view input, std::string_view form) {
    std::fprintf(stderr, "debug_text fuzz: %s\ninput (%zu bytes), form: %.*s\n", what, input.size(),
                 static_cast<int>(form.size()), form.data());
    std::abort();
}

auto hex_value(char digit, bool upper) -> int {
    if (digit >= '0' && digit <= '9') return digit - '0';
    const char a = upper ? 'A' : 'a';
    if (digit >= a && digit <= a + 5) return digit - a + 10;
    return -1;
}

// Characters that are never written as themselves, and those that never take \u{...}.
auto is_named_escape(char32_t c) -> bool {
    return c == '"' || c == '\\' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
}
auto is_control(char32_t c) -> bool {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}
auto is_plain_ascii(char32_t c) -> bool {
    return c >= 0x20 && c < 0x7F && !is_named_escape(c);
}

// Checks the form in two passes: it must be valid UTF-8 as a whole, and reading it back must give
// the input byte for byte.
void check(std::string_view input) {
    const std::string form = debug_text(input);
    if (form.size() < 2 || form.front() != '"' || form.back() != '"') {
        fail("not between quotes", input, form);
    }
    for (std::size_t i = 0; i < form.size();) {
        const ReferenceSequence s = reference_decode(std::string_view(form).substr(i));
        // A length of 0 is how reference_decode reports an invalid sequence; without this stop, i
        // would never advance.
        if (s.length == 0) fail("form is not valid UTF-8", input, form);
        i += s.length;
    }

    // Read the body back, keeping the input offset in step so that each \xNN can be checked
    // against the spot it came from.
    const std::string_view body = std::string_view(form).substr(1, form.size() - 2);
    // bytes rebuilds the input as the body is read, so bytes.size() is always the input offset the
    // next escape stands for.
    std::string bytes;
    bool any_byte_escape = false;
    for (std::size_t i = 0; i < body.size();) {
        if (body[i] == '"') fail("unescaped quote", input, form);
        if (body[i] != '\\') {
            const ReferenceSequence s = reference_decode(body.substr(i));
            // A literal character must not need escaping: a quote, backslash, tab, CR, LF, NUL or
            // any C0 or C1 control written as itself fails.
            if (is_named_escape(s.value) || is_control(s.value)) {
                fail("control or quote written as itself", input, form);
            }
            bytes.append(body.substr(i, s.length));
            i += s.length;
            continue;
        }
        if (i + 1 == body.size()) fail("backslash at the end", input, form);
        const char kind = body[i + 1];
        i += 2;
        switch (kind) {
            case '"':
                bytes += '"';
                break;
            case '\\':
                bytes += '\\';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 'n':
                bytes += '\n';
                break;
            case '0':
                bytes += '\0';
                break;
            case 'x': {
                // Both digits are read only when two characters remain. Otherwise -1 stands in, so
                // a body ending in "\x4" fails instead of reading past the end.
                const int high = i + 1 < body.size() ? hex_value(body[i], true) : -1;
                const int low = i + 1 < body.size() ? hex_value(body[i + 1], true) : -1;
                if (high < 0 || low < 0) fail("\\x without two uppercase hex digits", input, form);
                const auto byte = static_cast<unsigned char>(high * 16 + low);
                // A byte is escaped only where no well-formed sequence starts; otherwise an
                // invalid stretch swallowed a character.
                const std::size_t at = bytes.size();
                // This holds only while bytes matches the input so far, which the final comparison
                // confirms. If at is already past the input's end, the escape adds a byte the
                // input lacks.
                if (at >= input.size() || reference_decode(input.substr(at)).length != 0) {
                    fail("\\x escape where a valid sequence starts", input, form);
                }
                bytes += static_cast<char>(byte);
                any_byte_escape = true;
                i += 2;
                break;
            }
            case 'u': {
                const std::size_t close = body.find('}', i);
                if (i >= body.size() || body[i] != '{' || close == std::string_view::npos ||
                    close - i - 1 == 0 || close - i - 1 > 6 || body[i + 1] == '0') {
                    fail("malformed \\u{...}", input, form);
                }
                char32_t c = 0;
                for (std::size_t k = i + 1; k < close; ++k) {
                    const int digit = hex_value(body[k], false);
                    if (digit < 0) fail("\\u{...} without lowercase hex", input, form);
                    c = c * 16 + static_cast<char32_t>(digit);
                }
                if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
                    fail("\\u{...} that is not a scalar value", input, form);
                }
                if (is_named_escape(c) || is_plain_ascii(c)) {
                    fail("\\u{...} for a character with a shorter form", input, form);
                }
                bytes += reference_encode(c);
                i = close + 1;
                break;
            }
            default:
                fail("unknown escape", input, form);
        }
    }
    // A byte escape must appear exactly when the input is not valid UTF-8. Equality here means one
    // of the two is wrong.
    if (bytes != input) fail("form does not read back to the input", input, form);
    if (any_byte_escape == is_valid_utf8(input)) {
        fail("is_valid_utf8 disagrees with the \\x escapes", input, form);
    }
}

}  // namespace

// Each input goes straight to check; every failure aborts, so returning 0 means all the rules
// held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
