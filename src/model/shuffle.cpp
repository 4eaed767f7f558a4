/*
 * Orders entries by a key mixed from the seed and each name, so the same seed and the same names
 * always give the same order.
 */
#include "model/shuffle.hpp"

#include <algorithm>

auto shuffle_key(std::uint64_t seed, std::string_view name) -> std::uint64_t {
    std::uint64_t hash = 0xcbf29ce484222325U;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3U;
    }
    std::uint64_t z = seed ^ hash;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
    return z ^ (z >> 31);
}

void shuffle_by_seed(std::vector<const TestEntry*>& entries, std::uint64_t seed) {
    std::vector<std::pair<std::uint64_t, const TestEntry*>> keyed;
    keyed.reserve(entries.size());
    for (const TestEntry* entry : entries)
        keyed.emplace_back(shuffle_key(seed, entry->name), entry);
    // Key ties fall back to the name, so entries with distinct names get one order whatever order
    // they arrived in.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->name < b.second->name;
    });
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = keyed[i].second;
}
