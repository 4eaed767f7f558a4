// Peak resident memory of a whole process tree, for programs that fork workers.
//
//   tree_peak COMMAND [ARG...]
//
// Runs COMMAND with standard output and error on /dev/null, follows every process it and
// its descendants start (ptrace: fork, vfork, clone), and reads each process's resident
// high-water mark (VmHWM in /proc/PID/status) when its last thread exits, while its memory
// is still mapped. Prints one line: the peak in KiB, the number of processes, and COMMAND's
// exit status.
//
// The peak is the largest sum, over the moments at which a process starts, of the
// high-water marks of the processes alive at that moment. A process is counted at its own
// high-water mark for its whole life, so for one process this is exactly its peak RSS and
// for several it is an upper bound of the tree's true peak, never an underestimate; a
// sampler could miss a short peak, and the largest single maxrss (getrusage's
// RUSAGE_CHILDREN) ignores that processes run side by side. Processes that merely follow
// one another are not added up. Pages shared between processes count in each of them, as
// they do in RSS. Only the image a process ends with is measured: a process that calls exec
// is measured after the exec (posix_spawn and vfork children share their parent's memory
// until then, so nothing is lost for them).

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Process {
    long start = 0;  // ordinal of the event that started it
    long end = -1;   // ordinal of the exit of its last thread; -1 while alive
    long hwm_kib = 0;
    int live_threads = 0;
};

auto status_field(pid_t tid, const char* field) -> long {
    std::ifstream in("/proc/" + std::to_string(tid) + "/status");
    const std::size_t length = std::strlen(field);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::strtol(line.c_str() + length + 1, nullptr, 10);
        }
    }
    return -1;
}

[[noreturn]] void die(const char* what) {
    std::perror(what);
    std::exit(2);
}

}  // namespace

auto main(int argc, char** argv) -> int {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tree_peak COMMAND [ARG...]\n");
        return 2;
    }
    const pid_t root = fork();
    if (root < 0) die("fork");
    if (root == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(126);
        close(null);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    if (waitpid(root, &status, 0) != root || !WIFSTOPPED(status)) die("waitpid");
    const long options = PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE |
                         PTRACE_O_TRACEEXEC | PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, root, nullptr, options) != 0) die("ptrace(SETOPTIONS)");

    long clock = 0;                      // ordinal of the latest start or exit
    std::map<pid_t, Process> processes;  // by thread-group id; ended ones stay
    std::map<pid_t, pid_t> group_of;     // live thread id -> thread-group id
    std::set<pid_t> fresh;               // new threads whose first stop (SIGSTOP) is still to come
    std::set<pid_t> waiting;             // new threads stopped before their parent's event came
    processes[root] = Process{clock, -1, 0, 1};
    group_of[root] = root;
    int root_status = -1;
    ptrace(PTRACE_CONT, root, nullptr, nullptr);

    while (true) {
        const pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) {
            if (errno == EINTR) continue;
            if (errno == ECHILD) break;
            die("waitpid");
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == root)
                root_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            auto group = group_of.find(tid);
            if (group != group_of.end()) {  // gone without an exit stop (SIGKILL)
                Process& process = processes[group->second];
                if (--process.live_threads == 0) process.end = ++clock;
                group_of.erase(group);
            }
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int event = status >> 16;
        int deliver = 0;
        if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK ||
            event == PTRACE_EVENT_CLONE) {
            unsigned long message = 0;
            ptrace(PTRACE_GETEVENTMSG, tid, nullptr, &message);
            const auto child = static_cast<pid_t>(message);
            const long group = status_field(child, "Tgid");
            if (event == PTRACE_EVENT_CLONE && group != child && group > 0) {
                group_of[child] = static_cast<pid_t>(group);
                ++processes[static_cast<pid_t>(group)].live_threads;
            } else {
                processes[child] = Process{++clock, -1, 0, 1};
                group_of[child] = child;
            }
            // Held until it is known, so that its exit cannot come before its start.
            if (waiting.erase(child) != 0) {
                ptrace(PTRACE_CONT, child, nullptr, nullptr);
            } else {
                fresh.insert(child);
            }
        } else if (event == PTRACE_EVENT_EXIT) {
            // Still mapped here: the memory goes only after this stop.
            auto group = group_of.find(tid);
            if (group != group_of.end()) {
                Process& process = processes[group->second];
                process.hwm_kib = std::max(process.hwm_kib, status_field(tid, "VmHWM"));
                if (--process.live_threads == 0) process.end = ++clock;
                group_of.erase(group);
            }
        } else if (event == 0) {
            const int signal = WSTOPSIG(status);
            if (signal == SIGSTOP && group_of.count(tid) == 0) {
                waiting.insert(tid);  // resumed when its parent's event comes
                continue;
            }
            if (signal == SIGSTOP && fresh.erase(tid) != 0) {
                deliver = 0;  // a new thread's first stop, not a signal for it
            } else {
                deliver = signal;
            }
        }
        ptrace(PTRACE_CONT, tid, nullptr, deliver);
    }

    // Sweep the starts and ends in order; the sum is largest just after some start.
    std::vector<std::pair<long, long>> changes;  // (ordinal, change of the sum)
    for (const auto& [pid, process] : processes) {
        changes.emplace_back(process.start, process.hwm_kib);
        changes.emplace_back(process.end < 0 ? clock + 1 : process.end, -process.hwm_kib);
    }
    std::sort(changes.begin(), changes.end());
    long sum = 0, peak = 0;
    for (const auto& [when, change] : changes) {
        sum += change;
        peak = std::max(peak, sum);
    }
    std::printf("%ld %zu %d\n", peak, processes.size(), root_status);
    return 0;
}
