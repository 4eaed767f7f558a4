#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "base/io_error.hpp"

// The whole of a small file (a /proc or /sys entry, the password file), read from the start
// up to `limit` bytes: a longer file is cut at the limit. Reads interrupted by a signal are
// repeated and the file is closed on every path. The error of the open or of a failed read
// when the file cannot be read.
[[nodiscard]] auto read_small_file(const char* path, std::size_t limit)
    -> std::expected<std::string, IoError>;
