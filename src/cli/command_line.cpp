/*
 * Turns the process arguments into either shown help or run settings. The grammar matches the
 * arguments after the program path, single-use options given twice are refused, help is answered,
 * and only then are the settings derived. Each stage returns its first error.
 */
#include "cli/command_line.hpp"

#include <utility>

#include "base/print.hpp"
#include "cli/derive_run_settings.hpp"
#include "cli/grammar.hpp"
#include "cli/help.hpp"

auto parse_command_line(std::span<const std::string_view> args, const Environment& env)
    -> std::expected<std::variant<HelpShown, RunSettings>, std::string> {
    // With no arguments at all, the program path is empty and the options stay the empty span, so
    // subspan(1) is never called on it.
    const std::string_view program_path = args.empty() ? std::string_view() : args.front();
    const auto options = args.empty() ? args : args.subspan(1);

    auto matches = match_options(options);
    if (!matches) return std::unexpected(std::move(matches.error()));
    // Runs before the help check, so a repeated single-use option is refused even when help is
    // also asked for.
    if (auto checked = check_repeated_options(*matches); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Help wins over every later check: nothing else is validated and no variable is read.
    if (matches->is_present(option("help"))) {
        print_stdout(help_text(program_path));
        return HelpShown{};
    }
    auto settings = derive_run_settings(*matches, env);
    if (!settings) return std::unexpected(std::move(settings.error()));
    return std::move(*settings);
}
