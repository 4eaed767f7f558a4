// Feeds arbitrary bytes to the terminfo reader. Beyond the sanitizers' checks, every
// description it accepts must answer every lookup from bytes it owns, and a present string
// never holds the 0 byte that ends it in the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "term/capability_names.hpp"
#include "term/terminfo_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto description = parse_description(bytes);
    if (!description) return 0;
    if (description->names().empty()) std::abort();
    std::size_t seen = 0;
    for (const std::string_view name : kBooleanNames) seen += description->boolean(name) ? 1 : 0;
    for (const std::string_view name : kNumberNames) {
        if (const auto value = description->number(name)) seen += *value & 1;
    }
    for (const std::string_view name : kStringNames) {
        const auto value = description->string(name);
        if (!value) continue;
        if (value->find('\0') != std::string_view::npos) std::abort();
        for (const char c : *value) seen += static_cast<unsigned char>(c);
    }
    // Keeps the loops above from being optimised away.
    volatile std::size_t sink = seen;
    (void)sink;
    return 0;
}
