#include "runner/capture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Bytes that say where they stood, so a kept piece shows which bytes it holds.
auto numbered(std::size_t from, std::size_t count) -> std::string {
    std::string out;
    for (std::size_t i = from; i < from + count; ++i)
        out.push_back(static_cast<char>('a' + i % 26));
    return out;
}

// The first and last bytes are kept, the middle counted; whatever the pieces' sizes.
TEST(CaptureBuffer, KeepsTheHeadAndTheTailAndCountsTheRest) {
    constexpr std::size_t kKept = CaptureBuffer::kHead + CaptureBuffer::kTail;
    struct Row {
        std::size_t total;
        std::size_t piece;
    };
    const Row rows[] = {
        {0, 1},
        {5, 5},
        {CaptureBuffer::kHead, 4096},
        {kKept, 7},
        {kKept + 1, 1000},
        {kKept * 3 + 17, 65536},
        {kKept * 2, kKept * 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.total) + " in pieces of " + std::to_string(row.piece));
        auto capture = std::make_unique<CaptureBuffer>();
        for (std::size_t at = 0; at < row.total; at += row.piece) {
            capture->append(numbered(at, std::min(row.piece, row.total - at)));
        }
        const std::string all = numbered(0, row.total);
        const std::string expected = row.total <= kKept
                                         ? all
                                         : all.substr(0, CaptureBuffer::kHead) +
                                               all.substr(row.total - CaptureBuffer::kTail);
        EXPECT_EQ(capture->kept(), expected);
        EXPECT_EQ(capture->total(), row.total);
        EXPECT_EQ(capture->dropped(), row.total > kKept ? row.total - kKept : 0);
        capture->reset();
        EXPECT_EQ(capture->kept(), "");
    }
}

// Past the run's budget a kept output is cut to its last bytes, then dropped whole.
TEST(KeptOutputs, CutsThenDropsPastTheBudget) {
    KeptOutputs outputs;
    auto capture = std::make_unique<CaptureBuffer>();
    capture->append(numbered(0, 200 * 1024));
    const std::string whole = capture->kept();
    std::uint64_t kept = 0;
    bool cut = false;
    KeptOutputs::Kept last;
    for (int i = 0; i < 300; ++i) {
        last = outputs.keep(*capture);
        kept += last.output.size();
        EXPECT_EQ(last.output.size() + last.dropped, whole.size());
        // A cut output is the last bytes of the whole.
        EXPECT_EQ(whole.compare(whole.size() - last.output.size(), last.output.size(), last.output),
                  0);
        cut = cut || last.output.size() == KeptOutputs::kCutOutput;
    }
    EXPECT_TRUE(cut);
    EXPECT_LE(kept, KeptOutputs::kKeptBudget);
    EXPECT_EQ(last.output, "");
}

}  // namespace
