// For programs whose tests leave processes behind or are stopped from outside: each process
// of interest adds its pid to the file HARNESS_E2E_PIDS names, so that the test that runs the
// program can check that none of them outlives the run.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

inline void note_pid() {
    if (const char* path = std::getenv("HARNESS_E2E_PIDS")) {
        if (FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%d\n", static_cast<int>(getpid()));
            std::fclose(file);
        }
    }
}
