#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

// The one number rule of the command line and the environment: an optional "+", then one
// or more decimal digits, fitting in 64 bits. The first problem met left to right decides
// the error text.
[[nodiscard]] auto parse_number(std::string_view text) -> std::expected<std::uint64_t, std::string_view>;
