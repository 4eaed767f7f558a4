#pragma once

#include <expected>
#include <string>
#include <vector>

// Runs the built harness executable with a fully explicit environment and chosen
// descriptors, and collects what it wrote.

enum class StdoutKind {
    pipe,         // a pipe read to the end
    closed,       // descriptor 1 closed at start
    broken_pipe,  // a pipe whose reader has gone
    dev_full,     // /dev/full
    pty,          // a pseudo-terminal in raw mode
    file,         // a regular file (Invocation::stdout_file)
    slow_reader,  // a pipe read one byte at a time with pauses
};

struct Invocation {
    std::vector<std::string> args;  // after the program path
    std::vector<std::string> env;   // "NAME=value"; nothing is inherited
    StdoutKind stdout_kind = StdoutKind::pipe;
    std::string stdout_file;  // for StdoutKind::file
    std::string cwd;          // empty: the test's own
    bool close_stdin = false;
    bool close_stderr = false;
    std::string program = "harness";   // argv[0] as given
    std::string executable;            // the program to start; empty: the harness
    std::vector<std::string> wrapper;  // a command that runs the harness (strace, valgrind)
};

struct Outcome {
    int status = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;   // the signal that ended it, if any
    std::string out;  // standard output bytes (pipe, pty or file)
    std::string err;  // standard error bytes
};

[[nodiscard]] auto harness_path() -> std::string;
[[nodiscard]] auto run_harness(const Invocation& invocation) -> Outcome;
// Runs a program built on the library (the invocation's program and executable both `program`).
[[nodiscard]] auto run_program(const std::string& program, std::vector<std::string> args,
                               std::vector<std::string> env = {}, StdoutKind out = StdoutKind::pipe)
    -> Outcome;
// Runs the program in a private mount namespace, so that what a test mounts there is seen by
// nothing else on the machine: `setup`, a shell script, mounts and prepares, then starts the
// program with exec "$0" "$@" (a wrapper of the invocation's own is replaced). Without root,
// unshare or the right to mount, the error says why the test cannot run here.
[[nodiscard]] auto run_harness_in_mount_namespace(const std::string& setup, Invocation invocation)
    -> std::expected<Outcome, std::string>;

// Replaces what varies from run to run: elapsed times, exec_time, the pid and source
// location of fatal reports, the thread id of a test's failure report.
[[nodiscard]] auto mask_variable_parts(std::string text) -> std::string;

// Compares with tests/e2e/golden/<name>.<suffix>; UPDATE_GOLDEN=1 rewrites the file instead.
void expect_golden(const std::string& name, const std::string& suffix, const std::string& actual);

[[nodiscard]] auto read_file(const std::string& path) -> std::string;
void write_file(const std::string& path, const std::string& bytes);
// True when a program of that name is on PATH.
[[nodiscard]] auto have_program(const std::string& name) -> bool;
