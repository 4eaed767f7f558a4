#include "base/small_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/eintr.hpp"
#include "base/unique_fd.hpp"

auto read_small_file(const char* path, std::size_t limit) -> std::expected<std::string, IoError> {
    const UniqueFd file(retry_on_eintr([&] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
    if (file.get() < 0) return std::unexpected(IoError::os(errno));

    // Read through a buffer of one page, which most of these files fit: /proc reports no
    // size to plan by, and the text then holds only the bytes that came.
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit - text.size());
        const ssize_t got = retry_on_eintr([&] { return ::read(file.get(), buffer, wanted); });
        if (got < 0) return std::unexpected(IoError::os(errno));
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}
