#include "base/log_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string>

#include "base/eintr.hpp"

auto open_log_file(std::string_view path) -> std::expected<UniqueFd, IoError> {
    const std::string c_path(path);
    const int fd = retry_on_eintr(
        [&] { return ::open(c_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
    if (fd < 0) return std::unexpected(IoError::os(errno));
    return UniqueFd(fd);
}
