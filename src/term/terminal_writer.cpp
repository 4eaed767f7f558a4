#include "term/terminal_writer.hpp"

auto open_terminal_writer(const Environment& env) -> std::unique_ptr<Destination> {
    (void)env;
    return nullptr;
}
