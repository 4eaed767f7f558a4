#pragma once

#include <expected>
#include <string_view>

#include "base/io_error.hpp"

// The two output streams every part of the program writes through.
//
// Standard output is one process-wide stream with a 1024-byte buffer, flushed by lines:
// when a write holds a newline, everything up to its last newline goes out at once and
// the rest waits for the next newline, an overflow or the exit. Standard error is not
// buffered. On both, EINTR is retried, a write that takes no bytes is WriteZero, and
// EBADF counts as done (the text is dropped).

inline constexpr std::size_t kStdoutBufferSize = 1024;

// Writes every byte to a descriptor with the rules above (no buffering). `sent`, when
// given, receives how many bytes the descriptor took, a failure included.
[[nodiscard]] auto write_all_fd(int fd, std::string_view bytes, std::size_t* sent = nullptr)
    -> std::expected<void, IoError>;

// The descriptor the standard-output stream writes to: 1, except while tests running as
// threads of this process have descriptor 1 captured, when the report goes to a copy of it.
void set_stdout_descriptor(int fd);

[[nodiscard]] auto write_stdout(std::string_view bytes) -> std::expected<void, IoError>;
[[nodiscard]] auto flush_stdout() -> std::expected<void, IoError>;
[[nodiscard]] auto write_stderr(std::string_view bytes) -> std::expected<void, IoError>;

// The last write at process exit: what standard output still holds goes out and a
// failure is ignored. Skipped when another thread holds the stream.
void flush_stdout_at_exit();

// Holds the standard-output stream for the life of the object (the lock is re-entrant,
// so the holder may go on writing through the functions above).
class StdoutLock {
public:
    StdoutLock();
    ~StdoutLock();
    StdoutLock(const StdoutLock&) = delete;
    auto operator=(const StdoutLock&) -> StdoutLock& = delete;
};

// The byte store of the stream, exposed for unit tests of the buffering: `sink` stands in
// for the descriptor and sets `sent` to the bytes it took before it failed.
class LineBuffer {
public:
    using Sink = std::expected<void, IoError> (*)(void* context, std::string_view bytes,
                                                  std::size_t& sent);
    LineBuffer(Sink sink, void* context) : sink_(sink), context_(context) {}

    [[nodiscard]] auto write(std::string_view bytes) -> std::expected<void, IoError>;
    [[nodiscard]] auto flush() -> std::expected<void, IoError>;
    [[nodiscard]] auto buffered() const -> std::string_view { return {buffer_, size_}; }

private:
    [[nodiscard]] auto buffer_write(std::string_view bytes) -> std::expected<void, IoError>;

    Sink sink_;
    void* context_;
    char buffer_[kStdoutBufferSize];
    std::size_t size_ = 0;
};
