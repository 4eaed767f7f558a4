#include "base/small_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "temp_dir.hpp"

namespace {

// A fresh directory with one file of the given bytes, removed afterwards.
class TempFile {
public:
    explicit TempFile(const std::string& bytes) : path_(dir_.write("file", bytes)) {}

    [[nodiscard]] auto path() const -> const char* { return path_.c_str(); }
    [[nodiscard]] auto directory() const -> const char* { return dir_.path().c_str(); }

private:
    TempDir dir_;
    std::string path_;
};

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
    for (const Case c : {Case{1 << 20, 10'000}, Case{10'000, 10'000}, Case{10'001, 10'000},
                         Case{9'999, 9'999}, Case{4'096, 4'096}, Case{5, 5}, Case{0, 0}}) {
        SCOPED_TRACE(c.limit);
        const auto text = read_small_file(file.path(), c.limit);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, bytes.substr(0, c.expected_size));
    }
}

TEST(ReadSmallFile, KeepsEveryByteOfABinaryFile) {
    const std::string bytes("one\0two\n\xff", 9);
    const TempFile file(bytes);
    EXPECT_EQ(read_small_file(file.path(), 64), bytes);
    const TempFile empty("");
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
    EXPECT_EQ(directory.error().kind(), ErrorKind::IsADirectory);
}

TEST(ReadSmallFile, LeavesNoDescriptorOpenOnAnyPath) {
    const TempFile file(pattern_bytes(10'000));
    const std::size_t before = open_descriptors();
    (void)read_small_file(file.path(), 1 << 20);
    (void)read_small_file(file.path(), 10);
    (void)read_small_file(file.directory(), 64);
    (void)read_small_file("/nonexistent/file", 64);
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
