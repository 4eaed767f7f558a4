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

    // Most of these files fit the first page; /proc reports no size to plan by, so the text
    // grows by doubling until a read finds the end.
    constexpr std::size_t kFirstRead = 4096;
    std::string text;
    std::size_t size = 0;
    for (;;) {
        if (size == text.size()) {
            if (size == limit) break;
            text.resize(std::min(limit, std::max(kFirstRead, 2 * size)));
        }
        const ssize_t got = retry_on_eintr(
            [&] { return ::read(file.get(), text.data() + size, text.size() - size); });
        if (got < 0) return std::unexpected(IoError::os(errno));
        if (got == 0) break;
        size += static_cast<std::size_t>(got);
    }
    text.resize(size);
    return text;
}
