/*
 * Implements the process's own platform on POSIX calls: isatty answers the terminal question,
 * clock_gettime reads both clocks, and the terminal writer is opened with the stored environment.
 */
#include "app/platform.hpp"

#include <unistd.h>

#include "app/processors.hpp"
#include "term/terminal_writer.hpp"

auto ProcessPlatform::stdout_is_terminal() const -> bool {
    // isatty returns 1 only for a terminal, so any other result reads as false.
    return ::isatty(STDOUT_FILENO) == 1;
}

auto ProcessPlatform::open_terminal() const -> std::unique_ptr<Destination> {
    return open_terminal_writer(env_);
}

auto ProcessPlatform::monotonic_now() const -> timespec {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

auto ProcessPlatform::wall_now() const -> timespec {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

auto ProcessPlatform::available_processors() const -> std::uint64_t {
    return ::available_processors();
}
