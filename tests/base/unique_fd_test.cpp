/*
 * Tests UniqueFd, an owner that closes its descriptor when it is destroyed or replaced, and
 * open_file, which opens a path with close-on-exec set. Whether a descriptor is still open is read
 * through the Pipe helper: the owner under test gets the pipe's write end, and a nonblocking read
 * on the read end tells whether any writer remains.
 */
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "temp_dir.hpp"

namespace {

// A pipe whose write end is handed to the code under test; the read end tells whether
// that write end is still open: a read finds end of file only once every writer is closed.
class Pipe {
public:
    Pipe() {
        int fds[2];
        // Being nonblocking lets writer_open return at once: with a writer open and no data, the
        // read fails with EAGAIN instead of waiting.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
        read_end_ = fds[0];
        write_end_ = fds[1];
    }
    // Only the read end is closed here; the write end is left to the owner under test.
    ~Pipe() { ::close(read_end_); }
    Pipe(const Pipe&) = delete;
    auto operator=(const Pipe&) -> Pipe& = delete;

    [[nodiscard]] auto write_end() const -> int { return write_end_; }
    [[nodiscard]] auto writer_open() const -> bool {
        char byte;
        const ssize_t got = ::read(read_end_, &byte, 1);
        // A read of 0 is end of file, which means every writer is closed; EAGAIN means a writer is
        // still open but has sent nothing.
        return got < 0 && errno == EAGAIN;
    }

private:
    int read_end_;
    int write_end_;
};

TEST(UniqueFd, ClosesItsDescriptorWhenItGoesAway) {
    const Pipe pipe;
    {
        const UniqueFd owner(pipe.write_end());
        EXPECT_EQ(owner.get(), pipe.write_end());
        EXPECT_TRUE(pipe.writer_open());
    }
    EXPECT_FALSE(pipe.writer_open());
}

// Descriptor 0 is a descriptor like any other: an owner of it closes it.
TEST(UniqueFd, ClosesDescriptorZero) {
    const int saved_stdin = ::dup(STDIN_FILENO);
    ASSERT_GE(saved_stdin, 0);
    const Pipe pipe;
    ASSERT_EQ(::dup2(pipe.write_end(), STDIN_FILENO), STDIN_FILENO);
    ::close(pipe.write_end());
    { const UniqueFd owner(STDIN_FILENO); }
    const bool still_open = pipe.writer_open();
    ::dup2(saved_stdin, STDIN_FILENO);
    ::close(saved_stdin);
    EXPECT_FALSE(still_open);
}

TEST(UniqueFd, MovingHandsTheDescriptorOnWithoutClosingIt) {
    const Pipe pipe;
    UniqueFd target;
    // A default-constructed owner holds -1.
    EXPECT_EQ(target.get(), -1);
    {
        UniqueFd source(pipe.write_end());
        UniqueFd middle(std::move(source));
        // The moved-from owner holds -1, so its destructor has nothing to close.
        EXPECT_EQ(source.get(), -1);
        target = std::move(middle);
        EXPECT_EQ(middle.get(), -1);
    }
    EXPECT_EQ(target.get(), pipe.write_end());
    // Two moves and the destruction of both moved-from owners left the descriptor open.
    EXPECT_TRUE(pipe.writer_open());
    // Assigning an empty owner closes the descriptor that was held.
    target = UniqueFd();
    EXPECT_FALSE(pipe.writer_open());
}

TEST(UniqueFd, MoveAssignmentClosesWhatTheTargetHeld) {
    const Pipe first;
    const Pipe second;
    UniqueFd owner(first.write_end());
    owner = UniqueFd(second.write_end());
    EXPECT_FALSE(first.writer_open());
    EXPECT_TRUE(second.writer_open());
    EXPECT_EQ(owner.get(), second.write_end());
}

TEST(OpenFile, OpensCloseOnExecOrGivesTheErrorOfTheOpen) {
    const TempDir dir;
    const std::string path = dir.path("created");
    {
        auto created = open_file(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_TRUE(created);
        // With FD_CLOEXEC set, the descriptor is closed in any program started by exec.
        EXPECT_NE(::fcntl(created->get(), F_GETFD) & FD_CLOEXEC, 0);
    }
    auto again = open_file(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_FALSE(again);
    // O_EXCL makes the second open of the existing file fail, and the error comes back as the OS
    // code EEXIST.
    EXPECT_EQ(again.error(), IoError::os(EEXIST));
    auto missing = open_file(dir.path("missing").c_str(), O_RDONLY);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), IoError::os(ENOENT));
}

}  // namespace
