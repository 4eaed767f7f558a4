/*
 * Keeps a bounded copy of one test's output and shares out the run's budget for kept outputs.
 * append fills the fixed head first, then writes into the tail used as a ring, counting every byte
 * in total_. copy_kept rebuilds the kept bytes in order by reading the head, then unwinding the
 * ring from its oldest byte. KeptOutputs::keep reserves room against one atomic counter, so
 * callers on several threads never together take more than the budget.
 */
#include "runner/capture.hpp"

#include <algorithm>
#include <cstring>

void CaptureBuffer::append(std::string_view bytes) {
    std::uint64_t total = total_.load(std::memory_order_relaxed);
    if (total < kHead) {
        const std::size_t room = kHead - static_cast<std::size_t>(total);
        const std::size_t taken = std::min(room, bytes.size());
        std::memcpy(head_ + total, bytes.data(), taken);
        bytes.remove_prefix(taken);
        total += taken;
    }
    // Past the head, the tail is a ring: only its last kTail bytes matter.
    if (bytes.size() > kTail) {
        // Bytes that would be overwritten at once are only counted: appending 300 KiB at an empty
        // tail skips the first 172 KiB, then writes 84 KiB from ring offset 44 KiB and the last 44
        // KiB from offset 0.
        total += bytes.size() - kTail;
        bytes.remove_prefix(bytes.size() - kTail);
    }
    while (!bytes.empty()) {
        const auto at = static_cast<std::size_t>((total - kHead) % kTail);
        const std::size_t taken = std::min(kTail - at, bytes.size());
        std::memcpy(tail_ + at, bytes.data(), taken);
        bytes.remove_prefix(taken);
        total += taken;
    }
    // Published last, so that a reader in another process never counts bytes not yet copied.
    total_.store(total, std::memory_order_release);
}

auto CaptureBuffer::dropped() const -> std::uint64_t {
    const std::uint64_t total = this->total();
    return total > kHead + kTail ? total - kHead - kTail : 0;
}

auto CaptureBuffer::kept_size() const -> std::size_t {
    return static_cast<std::size_t>(std::min<std::uint64_t>(total(), kHead + kTail));
}

void CaptureBuffer::copy_kept(char* out) const {
    const std::uint64_t total = this->total();
    const auto head = static_cast<std::size_t>(std::min<std::uint64_t>(total, kHead));
    std::memcpy(out, head_, head);
    if (total <= kHead) return;
    const auto tail = static_cast<std::size_t>(std::min<std::uint64_t>(total - kHead, kTail));
    // The oldest kept tail byte sits where the next one would be written, once the ring is full.
    const auto end = static_cast<std::size_t>((total - kHead) % kTail);
    // Before the ring has wrapped, its bytes start at 0; after, with a total of kHead + kTail +
    // 10, end and start are 10, so kTail - 10 bytes come from there and the last 10 from the
    // ring's start.
    const std::size_t start = tail < kTail ? 0 : end;
    const std::size_t first = std::min(tail, kTail - start);
    std::memcpy(out + head, tail_ + start, first);
    std::memcpy(out + head + first, tail_, tail - first);
}

auto CaptureBuffer::kept() const -> std::string {
    std::string out(kept_size(), '\0');
    copy_kept(out.data());
    return out;
}

auto KeptOutputs::keep(const CaptureBuffer& capture) -> Kept {
    std::string kept = capture.kept();
    Kept out{{}, capture.dropped()};
    std::size_t used = used_.load();
    std::size_t taken = 0;
    do {
        taken = kept.size();
        // The check is redone on every retry with the latest used value: over the budget only the
        // last kCutOutput bytes are kept, and if even those do not fit, none are.
        if (used + taken > kKeptBudget) taken = std::min(taken, kCutOutput);
        if (used + taken > kKeptBudget) taken = 0;
    } while (!used_.compare_exchange_weak(used, used + taken));
    out.dropped += kept.size() - taken;
    out.output = kept.substr(kept.size() - taken);
    return out;
}
