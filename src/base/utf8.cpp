#include "base/utf8.hpp"

#include <cstdint>
#include <cstring>

auto is_valid_utf8(std::string_view bytes) -> bool {
    // Called for every argument and environment value looked at during start-up, which are
    // nearly always ASCII: skip eight bytes at a time while no high bit is set.
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    std::size_t i = 0;
    while (i < bytes.size()) {
        while (bytes.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            if ((word & kHighBits) != 0) break;
            i += 8;
        }
        if (i == bytes.size()) break;
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const Utf8Sequence step = decode_utf8(bytes.substr(i));
        if (!step.valid) return false;
        i += step.length;
    }
    return true;
}
