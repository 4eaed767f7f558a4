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
