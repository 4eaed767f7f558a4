#pragma once

#include <sys/types.h>

#include <vector>

// The child processes of this process, from every thread's list in /proc.
[[nodiscard]] auto child_processes() -> std::vector<pid_t>;

// Kills and reaps every child of this process, and every process that is handed to it as
// they die (it is a child subreaper), until none is left.
void end_children();
