#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// One test's captured output, bounded: the first kHead bytes and the last kTail bytes are
// kept, and the bytes between them are only counted. It holds no pointers, so it can live in
// memory shared between processes: when a worker dies mid-test, the harness reads what its
// test had written from here.
class CaptureBuffer {
public:
    static constexpr std::size_t kHead = 128 * 1024;
    static constexpr std::size_t kTail = 128 * 1024;

    void append(std::string_view bytes);
    void reset() { total_.store(0, std::memory_order_release); }
    // Every byte written since the last reset, kept or not.
    [[nodiscard]] auto total() const -> std::uint64_t {
        return total_.load(std::memory_order_acquire);
    }
    [[nodiscard]] auto dropped() const -> std::uint64_t;
    // The kept bytes, in the order written.
    [[nodiscard]] auto kept() const -> std::string;
    [[nodiscard]] auto kept_size() const -> std::size_t;
    // Copies the kept bytes into `out`, which holds kept_size() bytes.
    void copy_kept(char* out) const;

private:
    std::atomic<std::uint64_t> total_{0};
    char head_[kHead];
    char tail_[kTail];
};

// The kept outputs of a run share one budget, kKeptBudget bytes: past it, a kept output is cut
// to its last kCutOutput bytes, and past that it is dropped whole; either way the bytes not
// kept are counted.
class KeptOutputs {
public:
    static constexpr std::size_t kKeptBudget = std::size_t{32} << 20;
    static constexpr std::size_t kCutOutput = 4096;

    struct Kept {
        std::string output;
        std::uint64_t dropped = 0;
    };
    [[nodiscard]] auto keep(const CaptureBuffer& capture) -> Kept;

private:
    std::atomic<std::size_t> used_{0};
};
