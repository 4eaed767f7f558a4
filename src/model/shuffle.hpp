#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/registry.hpp"

// The order a shuffle seed gives: ascending shuffle_key(seed, name), ties in name order. It
// depends on the seed and the names alone, so it is the same on every machine.
void shuffle_by_seed(std::vector<const TestEntry*>& entries, std::uint64_t seed);

// mix(seed xor fnv1a(name)): 64-bit FNV-1a over the name's bytes, then the SplitMix64 finaliser.
[[nodiscard]] auto shuffle_key(std::uint64_t seed, std::string_view name) -> std::uint64_t;
