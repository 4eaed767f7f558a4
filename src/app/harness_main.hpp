#pragma once

#include <span>
#include <vector>

#include "app/platform.hpp"
#include "model/registry.hpp"

// Collects the arguments, parses the command line and dispatches to help, the listing or
// the run. Returns the exit status: 0, or 101 for every reported failure. Fatal errors
// leave by FatalStop, which the caller turns into 101. Everything it needs of the process
// beyond its arguments and standard output and error comes from `platform`, its fatal
// reports' backtrace setting included.
[[nodiscard]] auto harness_main(int argc, char** argv, std::vector<TestEntry> registry,
                                const Platform& platform) -> int;
