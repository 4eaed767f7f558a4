#pragma once

#include <utility>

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
