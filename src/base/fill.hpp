#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// Message and report texts are templates with "{}" holes, kept as data beside the code that
// fills them. The number of holes is checked against the number of arguments while
// compiling, so a template and its call cannot drift apart unnoticed in any build.

// How many holes `text` has, counted as fill() finds them: left to right, each "{}" once.
[[nodiscard]] constexpr auto count_holes(std::string_view text) -> std::size_t {
    std::size_t holes = 0;
    for (auto hole = text.find("{}"); hole != std::string_view::npos;
         hole = text.find("{}", hole + 2)) {
        ++holes;
    }
    return holes;
}

// Not constexpr, so that reaching it while a template is checked is a compile error whose
// message names this function.
inline void template_holes_differ_from_arguments() {}

// A template that has exactly `Holes` holes. It is made only while compiling, from a
// string literal or a constant, and a text with another number of holes does not compile.
template <std::size_t Holes>
class FillTemplate {
public:
    template <typename Text>
    requires std::is_convertible_v<const Text&, std::string_view>
    consteval FillTemplate(const Text& text) : text_(text) {
        if (count_holes(text_) != Holes) template_holes_differ_from_arguments();
    }

    [[nodiscard]] constexpr auto text() const -> std::string_view { return text_; }

private:
    std::string_view text_;
};

// Replaces each "{}" of `tmpl`, in order, with the next argument: `fill(kTemplate, {a, b})`.
// The number of arguments in the braces picks how many holes the template must have.
template <std::size_t Holes>
[[nodiscard]] auto fill(std::type_identity_t<FillTemplate<Holes>> tmpl,
                        const std::string_view (&args)[Holes]) -> std::string {
    std::string_view rest = tmpl.text();
    std::size_t size = rest.size() - 2 * Holes;
    for (const std::string_view arg : args) size += arg.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view arg : args) {
        const auto hole = rest.find("{}");
        out.append(rest.substr(0, hole)).append(arg);
        rest.remove_prefix(hole + 2);
    }
    out.append(rest);
    return out;
}
