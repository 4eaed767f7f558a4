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
    // Read straight into the text, a page at first, which most of these inputs fit: /proc
    // reports no size to plan by. The read that finds the end goes into the room left over,
    // so a small file is never copied.
    std::string text;
    text.reserve(std::min<std::size_t>(limit, 4096));
    int error = 0;
    bool ended = false;
    while (!ended && text.size() < limit) {
        const std::size_t had = text.size();
        const std::size_t spare = text.capacity() - had;
        const std::size_t wanted = std::min(limit - had, spare != 0 ? spare : std::size_t{4096});
        text.resize_and_overwrite(had + wanted, [&](char* data, std::size_t) {
            const ssize_t got = retry_on_eintr([&] { return ::read(fd, data + had, wanted); });
            if (got < 0) error = errno;
            ended = got <= 0;
            return had + (got > 0 ? static_cast<std::size_t>(got) : 0);
        });
    }
    if (error != 0) return std::unexpected(IoError::os(error));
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
