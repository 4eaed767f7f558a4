#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "base/io_error.hpp"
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

// What is wrong when a description cannot be had, beside an I/O error of the file.
enum class DescriptionFault : std::uint8_t {
    term_unset,           // TERM is not set (or not text): there is nothing to look for
    not_found,            // no candidate file exists for the terminal's name
    bad_magic,            // neither the legacy nor the extended-number magic
    negative_length,      // a length field below -1
    empty_names,          // a names size of 0, which leaves no room for the terminator
    too_many_booleans,    // more than the standard list holds
    too_many_numbers,     // more than the standard list holds
    too_many_strings,     // more than the standard list holds
    names_not_utf8,       // the names section is not UTF-8
    names_unterminated,   // no 0 byte after the names
    truncated,            // the file ends inside a section that it must hold in full
    offset_beyond_table,  // a string starts past the declared end of the string table
    missing_nul,          // a string has no 0 byte before the end of the string table
};

// Why a description could not be had: the I/O error of opening or reading its file (kind
// and errno kept), or a fault of the search or of the file's contents. Nothing shows it to
// the user; the terminal writer only needs to know that there is no description.
using DescriptionFailure = std::variant<IoError, DescriptionFault>;

// Reads the description in the file at `path`. Only a regular file is read; anything else
// (a directory, a FIFO, a terminal or another device) fails at once instead of blocking or
// reading without end. The file is closed on every path.
[[nodiscard]] auto read_description(const std::string& path)
    -> std::expected<CapabilityDescription, DescriptionFailure>;

// The same reading applied to a file's bytes already in memory.
[[nodiscard]] auto parse_description(std::string_view bytes)
    -> std::expected<CapabilityDescription, DescriptionFault>;
