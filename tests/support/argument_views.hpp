#pragma once

#include <string>
#include <string_view>
#include <vector>

// Views of argument strings, as the program hands them to the parser; `args` must outlive
// them.
inline auto views(const std::vector<std::string>& args) -> std::vector<std::string_view> {
    return {args.begin(), args.end()};
}
