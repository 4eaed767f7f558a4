#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/eintr.hpp"

void UniqueFd::close() {
    // Not retried on EINTR: Linux has released the descriptor whatever close reports, and a
    // second close could hit a descriptor that another thread has just been given.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

auto open_file(const char* path, int flags, unsigned mode) -> std::expected<UniqueFd, IoError> {
    const int fd = retry_on_eintr([&] { return ::open(path, flags | O_CLOEXEC, mode); });
    if (fd < 0) return std::unexpected(IoError::os(errno));
    return UniqueFd(fd);
}
