#include "cli/command_line.hpp"

// Temporary: accepts every command line as the default settings.
auto parse_command_line(std::span<const std::string> args, const Environment& env)
    -> std::expected<std::variant<HelpShown, RunSettings>, std::string> {
    (void)args;
    (void)env;
    return RunSettings{};
}
