/*
 * Sends the plain destination's bytes to standard output with its flush, and a file destination's
 * bytes straight to its descriptor.
 */
#include "base/destination.hpp"

#include "base/output.hpp"

auto PlainDestination::write_all(std::string_view bytes) -> std::expected<void, IoError> {
    return write_stdout(bytes);
}

auto PlainDestination::flush() -> std::expected<void, IoError> {
    return flush_stdout();
}

auto FileDestination::write_all(std::string_view bytes) -> std::expected<void, IoError> {
    return write_all_fd(file_.get(), bytes);
}
