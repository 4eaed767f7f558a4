#include "base/small_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/eintr.hpp"
#include "base/unique_fd.hpp"

namespace {

auto check_regular(int fd) -> std::expected<void, IoError> {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::unexpected(IoError::os(errno));
    if (S_ISDIR(status.st_mode)) return std::unexpected(IoError::os(EISDIR));
    if (!S_ISREG(status.st_mode)) {
        return std::unexpected(IoError::with_message(ErrorKind::InvalidInput, kNotRegularFile));
    }
    return {};
}

}  // namespace

auto read_up_to(int fd, std::size_t limit) -> std::expected<std::string, IoError> {
    // Read through a buffer of one page, which most of these inputs fit: /proc reports no
    // size to plan by, and the text then holds only the bytes that came.
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit - text.size());
        const ssize_t got = retry_on_eintr([&] { return ::read(fd, buffer, wanted); });
        if (got < 0) return std::unexpected(IoError::os(errno));
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

auto read_small_file(const char* path, std::size_t limit, FileKind accept)
    -> std::expected<std::string, IoError> {
    // O_NONBLOCK matters only to the open of what is not a regular file, which is then
    // refused unread; the reads of a regular file are unaffected.
    const int flags = accept == FileKind::regular ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_RDONLY;
    auto file = open_file(path, flags);
    if (!file) return std::unexpected(std::move(file.error()));
    if (accept == FileKind::regular) {
        if (auto regular = check_regular(file->get()); !regular) {
            return std::unexpected(std::move(regular.error()));
        }
    }
    return read_up_to(file->get(), limit);
}
