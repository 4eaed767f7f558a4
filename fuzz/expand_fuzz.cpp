// Input: one byte n, then n little-endian 32-bit parameters (n taken modulo 11, so that a
// tenth, ignored parameter is reached too), then the capability string itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "term/expand.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t count = data[0] % 11;
    ++data;
    --size;
    std::array<std::int32_t, 10> params{};
    count = std::min(count, size / 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        for (std::size_t k = 0; k < 4; ++k) value |= std::uint32_t{data[4 * i + k]} << (8 * k);
        params[i] = static_cast<std::int32_t>(value);
    }
    data += 4 * count;
    size -= 4 * count;

    const std::string_view capability(reinterpret_cast<const char*>(data), size);
    Variables variables;
    const auto result = expand_capability(capability, std::span(params.data(), count), variables);
    // Text without a % is copied unchanged.
    if (result && capability.find('%') == std::string_view::npos && *result != capability) {
        __builtin_trap();
    }
    return 0;
}
