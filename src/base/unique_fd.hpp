#pragma once

#include <expected>
#include <utility>

#include "base/io_error.hpp"

// The one owner of an open file descriptor: it is closed when its owner goes away, on every
// path. Moving hands the descriptor on and leaves the source owning nothing (-1).
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    auto operator=(UniqueFd&& other) noexcept -> UniqueFd& {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    auto operator=(const UniqueFd&) -> UniqueFd& = delete;
    ~UniqueFd() { close(); }

    // The descriptor, or -1 when this owns none.
    [[nodiscard]] auto get() const -> int { return fd_; }

private:
    void close();
    int fd_ = -1;
};

// Opens `path` with the open(2) `flags` (close-on-exec is always added) and `mode` for a
// file it creates, trying again when a signal interrupts the call. The error of the open
// when it fails.
[[nodiscard]] auto open_file(const char* path, int flags, unsigned mode = 0)
    -> std::expected<UniqueFd, IoError>;
