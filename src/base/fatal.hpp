#pragma once

#include <source_location>
#include <string_view>

// The one exception type of the program: thrown after the fatal error report has been
// written, caught only by the guard in main, which turns it into exit status 101. Unwinding
// (rather than exiting on the spot) lets every open file be closed by its owner.
struct FatalStop {};

// Writes the fatal error report for `message` at `where` on standard error, then throws
// FatalStop.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());
