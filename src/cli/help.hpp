#pragma once

#include <string>
#include <string_view>

#include "cli/option_table.hpp"

// The usage help: the usage line naming `program_path` as the user wrote it, one row per
// visible option laid out from the option table, and the closing notes.
[[nodiscard]] auto help_text(std::string_view program_path) -> std::string;

// One option's row of the help, without a line end: the names and the hint, padded to the
// description column or followed by a line break when they reach it, then the description
// packed into lines of at most 54 bytes, each further line indented to that column.
[[nodiscard]] auto option_row(const OptionSpec& spec) -> std::string;
