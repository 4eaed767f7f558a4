/*
 * Tests LineBuffer, which collects written text and hands complete lines to a sink callback, and
 * write_all_fd, which writes bytes to a file descriptor. Each LineBuffer test passes a static sink
 * function together with a pointer to its own recorder object, and the sink reports through its
 * sent argument how many bytes it took. The cases cover when text is held and when it is sent, the
 * 1024-byte capacity, and what stays buffered after a sink fails partway.
 */
#include "base/output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Records each write the stream makes to its descriptor.
struct Recorder {
    // Each call to the sink becomes one entry, so tests can check both the bytes and how they were
    // split into writes.
    std::vector<std::string> writes;
    static auto sink(void* self, std::string_view bytes, std::size_t& sent)
        -> std::expected<void, IoError> {
        static_cast<Recorder*>(self)->writes.emplace_back(bytes);
        // Claiming every byte as sent tells the buffer the write completed.
        sent = bytes.size();
        return {};
    }
};

TEST(LineBuffer, SendsCompleteLinesAndKeepsTheRest) {
    Recorder recorder;
    LineBuffer buffer(Recorder::sink, &recorder);
    ASSERT_TRUE(buffer.write("\nrunning 0 tests\n"));
    ASSERT_TRUE(buffer.write("\ntest result: "));
    ASSERT_TRUE(buffer.write("ok"));
    EXPECT_EQ(buffer.buffered(), "test result: ok");
    ASSERT_TRUE(buffer.write(". done\n\nrest"));
    // Trace: the first write ends in a newline and goes out whole; the second sends its leading
    // newline and keeps "test result: "; "ok" joins that; the fourth sends everything up to its
    // last newline in one write and keeps "rest".
    EXPECT_EQ(recorder.writes,
              (std::vector<std::string>{"\nrunning 0 tests\n", "\n", "test result: ok. done\n\n"}));
    EXPECT_EQ(buffer.buffered(), "rest");
    // flush sends the remainder even without a newline and leaves the buffer empty.
    ASSERT_TRUE(buffer.flush());
    EXPECT_EQ(recorder.writes.back(), "rest");
    EXPECT_EQ(buffer.buffered(), "");
}

TEST(LineBuffer, PiecesWithoutNewlineGoOutTogetherAtTheNewline) {
    Recorder recorder;
    LineBuffer buffer(Recorder::sink, &recorder);
    // None of these pieces holds a newline, so nothing reaches the sink until the newline is
    // written.
    for (const char* piece : {"<?xml?>", "<a>", "</a>"}) ASSERT_TRUE(buffer.write(piece));
    EXPECT_TRUE(recorder.writes.empty());
    ASSERT_TRUE(buffer.write("\n"));
    EXPECT_EQ(recorder.writes, (std::vector<std::string>{"<?xml?><a></a>\n"}));
}

TEST(LineBuffer, CompletedLineIsSentBeforeTextWithoutNewlineJoinsIt) {
    Recorder recorder;
    LineBuffer buffer(Recorder::sink, &recorder);
    ASSERT_TRUE(buffer.write("partial"));
    ASSERT_TRUE(buffer.write(" line\n"));  // buffered text + newline: buffer, then flush
    ASSERT_TRUE(buffer.write("next"));
    // "next" has no newline and waits, so the sink has seen only the completed line.
    EXPECT_EQ(recorder.writes, (std::vector<std::string>{"partial line\n"}));
}

TEST(LineBuffer, OverflowAndLargeWrites) {
    Recorder recorder;
    LineBuffer buffer(Recorder::sink, &recorder);
    const std::string big(1000, 'a');
    ASSERT_TRUE(buffer.write(big));
    ASSERT_TRUE(buffer.write(std::string(100, 'b')));  // would overflow: the 1000 go first
    EXPECT_EQ(recorder.writes, (std::vector<std::string>{big}));
    ASSERT_TRUE(buffer.write(std::string(2000, 'c')));  // larger than the buffer: direct
    // The 100 b's went out ahead of the 2000 c's, keeping the order of the writes, and the 2000
    // c's went as one write of their own.
    EXPECT_EQ(recorder.writes.size(), 3U);
    EXPECT_EQ(recorder.writes[1], std::string(100, 'b'));
    EXPECT_EQ(recorder.writes[2], std::string(2000, 'c'));
}

// The buffer holds 1024 bytes: text of 1023 bytes without a newline waits in it, text of
// 1024 bytes goes out on its own at once.
TEST(LineBuffer, HoldsUpTo1023BytesAndSendsA1024ByteTextAtOnce) {
    Recorder recorder;
    LineBuffer buffer(Recorder::sink, &recorder);
    ASSERT_TRUE(buffer.write(std::string(1023, 'a')));
    EXPECT_TRUE(recorder.writes.empty());
    EXPECT_EQ(buffer.buffered().size(), 1023U);
    // Flushing first empties the buffer, so the 1024-byte write is judged on its size alone.
    ASSERT_TRUE(buffer.flush());
    ASSERT_TRUE(buffer.write(std::string(1024, 'b')));
    EXPECT_EQ(recorder.writes,
              (std::vector<std::string>{std::string(1023, 'a'), std::string(1024, 'b')}));
    EXPECT_EQ(buffer.buffered(), "");
}

TEST(LineBuffer, FailedFlushKeepsTheBytesForTheExitFlush) {
    struct Failing {
        int calls = 0;
        static auto sink(void* self, std::string_view, std::size_t&)
            -> std::expected<void, IoError> {
            ++static_cast<Failing*>(self)->calls;
            // Every call takes nothing and fails with code 28, which the test expects to have the
            // kind StorageFull.
            return std::unexpected(IoError::os(28));
        }
    } failing;
    LineBuffer buffer(Failing::sink, &failing);
    ASSERT_TRUE(buffer.write("<doc>"));
    const auto result = buffer.write("\n");
    // The newline triggers a send, and write itself returns the sink's failure.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::StorageFull);
    // Nothing was taken, so the whole line, newline included, stays buffered for a later flush.
    EXPECT_EQ(buffer.buffered(), "<doc>\n");
}

// A descriptor that takes part of the buffer and then fails: the exit flush must send only
// what is left, or the reader would see the delivered bytes twice.
TEST(LineBuffer, FailedFlushKeepsOnlyWhatWasNotDelivered) {
    struct HalfThenFail {
        std::string delivered;
        static auto sink(void* self, std::string_view bytes, std::size_t& sent)
            -> std::expected<void, IoError> {
            auto& me = *static_cast<HalfThenFail*>(self);
            // Each call takes half of what it is offered, rounded down, and then fails.
            sent = bytes.size() / 2;
            me.delivered.append(bytes.substr(0, sent));
            return std::unexpected(IoError::os(5));
        }
    } half;
    LineBuffer buffer(HalfThenFail::sink, &half);
    ASSERT_TRUE(buffer.write("abcd"));
    ASSERT_FALSE(buffer.write("ef\n"));
    // Trace: "abcd" and "ef\n" make seven bytes; half rounded down is three, so "abc" is delivered
    // and "def\n" is kept.
    EXPECT_EQ(half.delivered, "abc");
    EXPECT_EQ(buffer.buffered(), "def\n");
    ASSERT_FALSE(buffer.flush());
    // flush offers the four kept bytes, the sink takes two, "de", and "f\n" remains.
    EXPECT_EQ(half.delivered, "abcde");
    EXPECT_EQ(buffer.buffered(), "f\n");
}

TEST(WriteAllFd, ClosedDescriptorCountsAsDoneAndFullDeviceFails) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // Both ends of the pipe are closed, so the descriptor is no longer open, and the call still
    // reports success.
    EXPECT_TRUE(write_all_fd(fds[1], "dropped"));

    // /dev/full can be opened for writing, but its writes fail with the no-space error shown
    // below.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Starting at 99 shows that the call overwrites sent with the count actually written, here
    // zero.
    std::size_t sent = 99;
    const auto result = write_all_fd(full, "x", &sent);
    ::close(full);
    ASSERT_FALSE(result);
    EXPECT_EQ(sent, 0U);
    EXPECT_EQ(debug_description(result.error()),
              "Os { code: 28, kind: StorageFull, message: \"No space left on device\" }");
}

}  // namespace
