/*
 * Turns a failed write to either standard stream into a fatal report that carries the error's
 * display text after a fixed prefix.
 */
#include "base/print.hpp"

#include <string>

#include "base/fatal.hpp"
#include "base/output.hpp"

void print_stdout(std::string_view text) {
    if (auto done = write_stdout(text); !done) {
        fatal("failed printing to stdout: " + display(done.error()));
    }
}

void print_stderr(std::string_view text) {
    if (auto done = write_stderr(text); !done) {
        fatal("failed printing to stderr: " + display(done.error()));
    }
}
