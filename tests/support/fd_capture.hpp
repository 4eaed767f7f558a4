#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/output.hpp"

// Sends everything written to one of the process's descriptors into a memory file while
// the object lives; `finish` puts the descriptor back and returns the bytes.
class FdCapture {
public:
    explicit FdCapture(int fd) : fd_(fd), saved_(::dup(fd)), file_(::memfd_create("capture", 0)) {
        if (saved_ < 0 || file_ < 0 || ::dup2(file_, fd_) < 0) std::abort();
    }
    FdCapture(const FdCapture&) = delete;
    auto operator=(const FdCapture&) -> FdCapture& = delete;
    ~FdCapture() { (void)finish(); }

    auto finish() -> std::string {
        if (saved_ < 0) return text_;
        if (fd_ == STDOUT_FILENO) (void)flush_stdout();
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        char buffer[4096];
        ssize_t got = 0;
        off_t offset = 0;
        while ((got = ::pread(file_, buffer, sizeof buffer, offset)) > 0) {
            text_.append(buffer, static_cast<std::size_t>(got));
            offset += got;
        }
        ::close(file_);
        return text_;
    }

private:
    int fd_;
    int saved_;
    int file_;
    std::string text_;
};
