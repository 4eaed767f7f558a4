/*
 * Finds this process's children from each thread's children list in /proc, and kills and reaps
 * them until waitpid reports none left.
 */
#include "runner/children.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "base/eintr.hpp"
#include "base/small_file.hpp"

auto child_processes() -> std::vector<pid_t> {
    std::vector<pid_t> children;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return children;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
        const auto text = read_small_file(path.c_str(), 1 << 16);
        if (!text) continue;
        const char* p = text->c_str();
        char* end = nullptr;
        // The loop stops when strtol advances no further, at the end of the list's text.
        for (long pid = std::strtol(p, &end, 10); end != p; pid = std::strtol(p, &end, 10)) {
            children.push_back(static_cast<pid_t>(pid));
            p = end;
        }
    }
    ::closedir(tasks);
    return children;
}

void end_children() {
    siginfo_t info{};
    // The cheap question first: no child at all, nothing to do.
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1) return;
    for (;;) {
        // The list is read afresh each round, since a death may hand further processes to this
        // one; waitpid blocks for the next death, and -1 means no child is left.
        for (const pid_t child : child_processes()) ::kill(child, SIGKILL);
        if (retry_on_eintr([] { return ::waitpid(-1, nullptr, 0); }) == -1) return;
    }
}
