#pragma once

#include <cassert>
#include <initializer_list>
#include <string>
#include <string_view>

// Replaces each "{}" of a report template, in order, with the next argument. The templates
// are copied verbatim from the documented report texts, so a count mismatch is a bug here.
[[nodiscard]] inline auto fill(std::string_view tmpl, std::initializer_list<std::string_view> args)
    -> std::string {
    std::string out;
    out.reserve(tmpl.size() + 32);
    auto arg = args.begin();
    for (;;) {
        const auto hole = tmpl.find("{}");
        if (hole == std::string_view::npos) break;
        assert(arg != args.end());
        out.append(tmpl.substr(0, hole)).append(*arg++);
        tmpl.remove_prefix(hole + 2);
    }
    assert(arg == args.end());
    out.append(tmpl);
    return out;
}
