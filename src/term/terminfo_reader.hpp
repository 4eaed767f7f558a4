#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "term/capability_names.hpp"
#include "term/terminfo_description.hpp"

// Reading of compiled terminfo files (term(5)), in the legacy format (magic 0432, 2-byte
// numbers) and the extended-number format (magic 01036, 4-byte numbers). Only the standard
// sections are read; whatever follows the string table (the extended capabilities that
// newer compilers append) is ignored.

// The most bytes the standard sections can occupy: every length field at its largest. No
// more than this is ever read from a file.
inline constexpr std::size_t kLargestDescriptionFile =
    2 + 5 * 2 + 32767 + kBooleanCount + 1 + kNumberCount * 4 + kStringCount * 2 + 32767;

// Reads the description in the file at `path`. Only a regular file is read; anything else
// (a directory, a FIFO, a terminal or another device) fails at once instead of blocking or
// reading without end. The failure text is an I/O error's text or names what is wrong with
// the file ("invalid magic number, found 1234"). The file is closed on every path.
[[nodiscard]] auto read_description(const std::string& path)
    -> std::expected<CapabilityDescription, std::string>;

// The same reading applied to a file's bytes already in memory.
[[nodiscard]] auto parse_description(std::string_view bytes)
    -> std::expected<CapabilityDescription, std::string>;
