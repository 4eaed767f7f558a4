#include "base/output.hpp"

#include <sys/single_threaded.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "base/eintr.hpp"

auto write_all_fd(int fd, std::string_view bytes, std::size_t* sent)
    -> std::expected<void, IoError> {
    std::size_t ignored = 0;
    std::size_t& taken = sent != nullptr ? *sent : ignored;
    taken = 0;
    while (!bytes.empty()) {
        const ssize_t written =
            retry_on_eintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written < 0) {
            // A closed descriptor swallows the text: the program behaves as if it had
            // been started with that stream on /dev/null.
            if (errno == EBADF) return {};
            return std::unexpected(IoError::os(errno));
        }
        if (written == 0) {
            return std::unexpected(
                IoError::with_message(ErrorKind::WriteZero, "failed to write whole buffer"));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        taken += static_cast<std::size_t>(written);
    }
    return {};
}

// The buffer keeps exactly what a failed write left unsent, so the exit flush can still
// try to deliver it: nothing accepted is thrown away, and nothing delivered goes twice.
auto LineBuffer::flush() -> std::expected<void, IoError> {
    if (size_ == 0) return {};
    std::size_t sent = 0;
    auto result = sink_(context_, {buffer_, size_}, sent);
    // A closed descriptor counts as done: its text is dropped whole.
    if (result) sent = size_;
    std::memmove(buffer_, buffer_ + sent, size_ - sent);
    size_ -= sent;
    return result;
}

auto LineBuffer::buffer_write(std::string_view bytes) -> std::expected<void, IoError> {
    if (bytes.size() > kStdoutBufferSize - size_) {
        if (auto done = flush(); !done) return done;
    }
    std::size_t sent = 0;
    if (bytes.size() >= kStdoutBufferSize) return sink_(context_, bytes, sent);
    std::memcpy(buffer_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    return {};
}

auto LineBuffer::write(std::string_view bytes) -> std::expected<void, IoError> {
    const auto last_newline = bytes.rfind('\n');
    if (last_newline == std::string_view::npos) {
        // A completed line left from before goes out before more text joins it.
        if (size_ > 0 && buffer_[size_ - 1] == '\n') {
            if (auto done = flush(); !done) return done;
        }
        return buffer_write(bytes);
    }
    const auto lines = bytes.substr(0, last_newline + 1);
    const auto tail = bytes.substr(last_newline + 1);
    if (size_ == 0) {
        std::size_t sent = 0;
        if (auto done = sink_(context_, lines, sent); !done) return done;
    } else {
        if (auto done = buffer_write(lines); !done) return done;
        if (auto done = flush(); !done) return done;
    }
    return buffer_write(tail);
}

namespace {

std::atomic<int> g_stdout_fd{STDOUT_FILENO};

auto write_fd1(void*, std::string_view bytes, std::size_t& sent) -> std::expected<void, IoError> {
    return write_all_fd(g_stdout_fd.load(std::memory_order_relaxed), bytes, &sent);
}

struct StdoutStream {
    std::recursive_mutex lock;
    LineBuffer buffer{write_fd1, nullptr};
};

// Holds the stream's lock only while the process has more than one thread: a run without
// tests never starts one and pays for no locking. The choice is made once per hold, so a
// hold taken alone is released alone.
class StreamHold {
public:
    explicit StreamHold(std::recursive_mutex& lock)
        : lock_(__libc_single_threaded ? nullptr : &lock) {
        if (lock_ != nullptr) lock_->lock();
    }
    ~StreamHold() {
        if (lock_ != nullptr) lock_->unlock();
    }
    StreamHold(const StreamHold&) = delete;
    auto operator=(const StreamHold&) -> StreamHold& = delete;

private:
    std::recursive_mutex* lock_;
};

auto stdout_stream() -> StdoutStream& {
    static StdoutStream stream;
    return stream;
}

}  // namespace

void set_stdout_descriptor(int fd) {
    g_stdout_fd.store(fd, std::memory_order_relaxed);
}

auto write_stdout(std::string_view bytes) -> std::expected<void, IoError> {
    auto& stream = stdout_stream();
    const StreamHold hold(stream.lock);
    return stream.buffer.write(bytes);
}

auto flush_stdout() -> std::expected<void, IoError> {
    auto& stream = stdout_stream();
    const StreamHold hold(stream.lock);
    return stream.buffer.flush();
}

auto write_stderr(std::string_view bytes) -> std::expected<void, IoError> {
    return write_all_fd(STDERR_FILENO, bytes);
}

void flush_stdout_at_exit() {
    auto& stream = stdout_stream();
    if (!stream.lock.try_lock()) return;
    (void)stream.buffer.flush();
    stream.lock.unlock();
}

StdoutLock::StdoutLock() {
    stdout_stream().lock.lock();
}
StdoutLock::~StdoutLock() {
    stdout_stream().lock.unlock();
}
