#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

// The variables of the terminfo parameter language: static A to Z and dynamic a to z.
// The caller owns them; the terminal writer passes fresh ones to every expansion so that
// nothing carries over from one capability to the next.
struct Variables {
    std::array<std::int32_t, 26> static_vars{};
    std::array<std::int32_t, 26> dynamic_vars{};
};

// The longest field one %d, %o, %x or %X may produce, padding included. A longer width or
// precision is refused ("format width too large", "format precision too large") instead of
// allocated: a capability string comes from a file that anyone may have written.
inline constexpr std::size_t kMaxFieldLength = 65535;

// The longest expansion as a whole ("expansion too large" beyond): a 32 KiB string of
// maximal fields would otherwise ask for some 200 MB. Real expansions are a few bytes.
inline constexpr std::size_t kMaxOutputLength = std::size_t{1} << 20;

// Expands a parameterised capability string (terminfo(5) %-operators) with up to nine
// parameters (missing ones are 0, extra ones ignored). Gives the expanded bytes, or the
// error text of the first failure and no output. Padding such as $<5> is copied as it stands.
// An operator left unfinished at the end of the string is dropped without an error.
// Arithmetic wraps around in 32 bits and never traps: division and remainder by 0 give 0, and
// -2147483648 / -1 gives -2147483648 (remainder 0).
[[nodiscard]] auto expand_capability(std::string_view capability,
                                     std::span<const std::int32_t> params, Variables& variables)
    -> std::expected<std::string, std::string>;
