#pragma once

#include <expected>
#include <string_view>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"

// The log file of a run or a listing: write-only, created when missing, truncated when
// present, mode 0666 before the umask, close-on-exec; a relative path is taken from the
// current directory.
[[nodiscard]] auto open_log_file(std::string_view path) -> std::expected<UniqueFd, IoError>;
