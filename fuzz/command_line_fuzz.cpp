// The whole command-line path: an argument vector and an environment decoded from the
// input, through parse_command_line and the run settings, with the environment injected.
//
// Input: NUL-separated fields. Fields up to the first empty one are the arguments after the
// program path; the fields after it are environment entries NAME=value.
// Run with -close_fd_mask=3: help texts, warnings and fatal reports are written for real.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "argument_views.hpp"
#include "base/fatal.hpp"
#include "cli/command_line.hpp"
#include "fake_environment.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args{"harness"};
    FakeEnvironment env;
    bool in_environment = false;
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        const std::string_view field = input.substr(start, end - start);
        if (!in_environment && field.empty() && end < input.size()) {
            in_environment = true;
        } else if (in_environment) {
            const auto equals = field.find('=');
            if (equals != std::string_view::npos) {
                env.set(std::string(field.substr(0, equals)),
                        std::string(field.substr(equals + 1)));
            }
        } else {
            args.emplace_back(field);
        }
        start = end + 1;
    }
    try {
        (void)parse_command_line(views(args), env);
    } catch (const FatalStop&) {
        // A malformed stand-in variable: the report was written, the process would exit 101.
    }
    return 0;
}
