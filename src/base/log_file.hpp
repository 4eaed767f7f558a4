#pragma once

#include <expected>
#include <string_view>
#include <utility>

#include "base/io_error.hpp"

// An open file descriptor, closed when the handle goes away.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    auto operator=(FileHandle&& other) noexcept -> FileHandle& {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    auto operator=(const FileHandle&) -> FileHandle& = delete;
    ~FileHandle() { close(); }

    [[nodiscard]] auto fd() const -> int { return fd_; }

private:
    void close();
    int fd_;
};

// The log file of a run or a listing: write-only, created when missing, truncated when
// present, mode 0666 before the umask, close-on-exec; a relative path is taken from the
// current directory.
[[nodiscard]] auto open_log_file(std::string_view path) -> std::expected<FileHandle, IoError>;
