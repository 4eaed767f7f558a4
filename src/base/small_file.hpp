#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "base/io_error.hpp"

// Which files a read accepts.
enum class FileKind : std::uint8_t {
    // Whatever the path names: /proc and /sys entries report no size and are not regular
    // files in every respect, and the caller knows what it asked for.
    any,
    // Only a regular file. The open itself never waits (a FIFO without a writer, a serial
    // line) nor makes a terminal the controlling one, and anything but a regular file fails
    // before a byte is read, since a FIFO, a terminal or a device could block a read or
    // never end. A directory fails as IsADirectory.
    regular,
};

// What reading a path that is neither a regular file nor a directory gives with
// FileKind::regular.
inline constexpr StaticText kNotRegularFile = "not a regular file";

// Reads what `fd` gives from its current position until end of file or until `limit` bytes
// have come, whichever is first: a longer input is cut at the limit, and nothing past it is
// read. Input that arrives in pieces (a pipe) is gathered; reads interrupted by a signal are
// repeated. The error of a failed read.
[[nodiscard]] auto read_up_to(int fd, std::size_t limit) -> std::expected<std::string, IoError>;

// The whole of a small file (a /proc or /sys entry, the password file, a terminal
// description), read from the start up to `limit` bytes as read_up_to does. The file is
// closed on every path. The error of the open, of the file-kind check or of a failed read
// when the file cannot be read.
[[nodiscard]] auto read_small_file(const char* path, std::size_t limit,
                                   FileKind accept = FileKind::any)
    -> std::expected<std::string, IoError>;
