#pragma once

#include <expected>
#include <span>
#include <string>
#include <variant>

#include "base/environment.hpp"
#include "model/run_settings.hpp"

// The help text has been written to standard output; nothing more to do.
struct HelpShown {};

// The whole command-line pass (the settings keep views into `args`, which must outlive them): the
// grammar, the repeated-option check, the help decision, then the run settings. `args` holds every
// process argument, the program path first. Errors are message texts without prefix or line end.
[[nodiscard]] auto parse_command_line(std::span<const std::string_view> args,
                                      const Environment& env)
    -> std::expected<std::variant<HelpShown, RunSettings>, std::string>;
