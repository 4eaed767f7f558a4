#pragma once

#include <string_view>

// For text that has no caller to hand an error to (the help text, the top-level
// messages): a failure stops the process with "failed printing to stdout: ..." or
// "failed printing to stderr: ...".
void print_stdout(std::string_view text);
void print_stderr(std::string_view text);
