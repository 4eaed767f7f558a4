/*
 * Tests read_small_file, which reads a file by path up to a byte limit, and read_up_to, which
 * reads from an open descriptor up to a limit. TempFile makes each file in a fresh temporary
 * directory, and counting the entries of /proc/self/fd shows whether a call leaves a descriptor
 * open. The cases cover limits below, at and above the file size, binary bytes, errors from the
 * open and from the read, input that arrives through a pipe in pieces, and the option to accept
 * only a regular file.
 */
#include "base/small_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/unique_fd.hpp"
#include "temp_dir.hpp"

namespace {

// A fresh directory with one file of the given bytes, removed afterwards.
class TempFile {
public:
    // path_ can be built from dir_ because dir_ is declared first and so is constructed first.
    explicit TempFile(const std::string& bytes) : path_(dir_.write("file", bytes)) {}

    [[nodiscard]] auto path() const -> const char* { return path_.c_str(); }
    [[nodiscard]] auto directory() const -> const char* { return dir_.path().c_str(); }

private:
    TempDir dir_;
    std::string path_;
};

// Any descriptor the iteration itself holds appears in every count alike, so only the difference
// between two counts means anything.
auto open_descriptors() -> std::size_t {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// Longer than the first read, so that the text has to grow.
auto pattern_bytes(std::size_t size) -> std::string {
    std::string bytes(size, '\0');
    // The letters cycle from a to z, so each byte depends on its position, and a shifted or
    // reordered read fails the comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

TEST(ReadSmallFile, ReadsTheWholeFileUpToTheLimit) {
    const std::string bytes = pattern_bytes(10'000);
    const TempFile file(bytes);
    struct Case {
        std::size_t limit;
        std::size_t expected_size;
    };
    // Limits above the file size give all 10,000 bytes; limits below it give exactly that many,
    // and a limit of 0 gives empty text, which is still a success.
    for (const Case c : {Case{1 << 20, 10'000}, Case{10'000, 10'000}, Case{10'001, 10'000},
                         Case{9'999, 9'999}, Case{4'096, 4'096}, Case{5, 5}, Case{0, 0}}) {
        SCOPED_TRACE(c.limit);
        const auto text = read_small_file(file.path(), c.limit);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, bytes.substr(0, c.expected_size));
    }
}

TEST(ReadSmallFile, KeepsEveryByteOfABinaryFile) {
    // The explicit length of 9 keeps the embedded NUL and the bytes after it; the 0xff byte shows
    // that the bytes are returned as read, not checked as text.
    const std::string bytes("one\0two\n\xff", 9);
    const TempFile file(bytes);
    EXPECT_EQ(read_small_file(file.path(), 64), bytes);
    const TempFile empty("");
    // An empty file reads as empty text, not as an error.
    EXPECT_EQ(read_small_file(empty.path(), 64), "");
}

TEST(ReadSmallFile, FailsWithTheErrorOfTheOpenOrTheRead) {
    const TempFile file("x");
    const std::string missing = std::string(file.directory()) + "/missing";
    const auto not_found = read_small_file(missing.c_str(), 64);
    ASSERT_FALSE(not_found);
    EXPECT_EQ(not_found.error().kind(), ErrorKind::NotFound);
    // A directory opens but cannot be read.
    const auto directory = read_small_file(file.directory(), 64);
    ASSERT_FALSE(directory);
    // The open of the directory succeeds, so this error comes from the read.
    EXPECT_EQ(directory.error().kind(), ErrorKind::IsADirectory);
}

TEST(ReadSmallFile, LeavesNoDescriptorOpenOnAnyPath) {
    const TempFile file(pattern_bytes(10'000));
    // Counted after the file exists, so the only change the calls below could make is one they
    // leave behind.
    const std::size_t before = open_descriptors();
    (void)read_small_file(file.path(), 1 << 20);
    (void)read_small_file(file.path(), 10);
    (void)read_small_file(file.directory(), 64);
    (void)read_small_file("/nonexistent/file", 64);
    // Success, a cut at the limit, a read failure and an open failure must each leave the count
    // unchanged.
    EXPECT_EQ(open_descriptors(), before);
}

// A pipe delivers what its writer sends in as many pieces as the writer makes: the reader
// has to gather them all, and stop at the limit without taking a byte past it.
TEST(ReadUpTo, GathersInputThatArrivesInPiecesAndStopsAtTheLimit) {
    const std::string bytes = pattern_bytes(600);
    struct Case {
        std::size_t limit;
        std::size_t piece;
    };
    // Limits below, at and above the 600 bytes, with pieces from 1 to 64 bytes; a limit of 1 with
    // pieces of 3 stops inside the first piece.
    for (const Case c : {Case{1 << 20, 7}, Case{600, 64}, Case{601, 1}, Case{250, 7}, Case{1, 3}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", pieces of " << c.piece);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        UniqueFd read_end(ends[0]);
        // The thread's lambda owns the write end, so it is closed once the lambda is done, and a
        // reader can then see end of file.
        std::thread writer([&, write_end = UniqueFd(ends[1])] {
            for (std::size_t at = 0; at < bytes.size(); at += c.piece) {
                const std::string_view piece = std::string_view(bytes).substr(at, c.piece);
                ASSERT_EQ(::write(write_end.get(), piece.data(), piece.size()),
                          static_cast<ssize_t>(piece.size()));
                // The pause gives the reader a chance to see the pieces in separate reads instead
                // of one.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        const auto text = read_up_to(read_end.get(), c.limit);
        // Joining before the second read means every byte is written and the write end is closed,
        // so that read ends at end of file.
        writer.join();
        ASSERT_TRUE(text);
        // With a limit of 250 the first read takes 250 bytes and the remaining 350 stay in the
        // pipe.
        const std::size_t expected = std::min(c.limit, bytes.size());
        EXPECT_EQ(*text, bytes.substr(0, expected));
        // What lies past the limit is still in the pipe.
        const auto rest = read_up_to(read_end.get(), 1 << 20);
        ASSERT_TRUE(rest);
        EXPECT_EQ(*rest, bytes.substr(expected));
    }
}

TEST(ReadSmallFile, TakesOnlyARegularFileWhenAskedTo) {
    const TempDir dir;
    const std::string regular = dir.write("regular", "bytes");
    const std::string fifo = dir.make_fifo("fifo");
    EXPECT_EQ(read_small_file(regular.c_str(), 64, FileKind::regular), "bytes");
    // A FIFO without a writer would block the open and then the read; it is refused at once.
    const auto from_fifo = read_small_file(fifo.c_str(), 64, FileKind::regular);
    ASSERT_FALSE(from_fifo);
    // The refusal is its own error, InvalidInput with the kNotRegularFile message, rather than an
    // OS code.
    EXPECT_EQ(from_fifo.error(), IoError::with_message(ErrorKind::InvalidInput, kNotRegularFile));
    const auto from_directory = read_small_file(dir.path().c_str(), 64, FileKind::regular);
    ASSERT_FALSE(from_directory);
    // A directory still gives EISDIR and a missing path gives ENOENT, the same OS errors as
    // without the option.
    EXPECT_EQ(from_directory.error(), IoError::os(EISDIR));
    const auto missing = read_small_file(dir.path("missing").c_str(), 64, FileKind::regular);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), IoError::os(ENOENT));
}

}  // namespace
