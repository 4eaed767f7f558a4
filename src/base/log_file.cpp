#include "base/log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

void FileHandle::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

auto open_log_file(std::string_view path) -> std::expected<FileHandle, IoError> {
    const std::string c_path(path);
    for (;;) {
        const int fd = ::open(c_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) return FileHandle(fd);
        if (errno != EINTR) return std::unexpected(IoError::os(errno));
    }
}
