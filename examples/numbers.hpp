#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A little code to test: reading numbers from text.
namespace numbers {

// The decimal number `text` holds, or nothing when it holds anything else.
std::optional<long> parse(std::string_view text);

// The fields of `text` between `separator`s.
std::vector<std::string> split(std::string_view text, char separator);

// The sum of the comma-separated numbers of `text`; throws std::invalid_argument naming the
// first field that is not a number.
long sum(std::string_view text);

}  // namespace numbers
