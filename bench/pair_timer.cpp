// Times commands in interleaved rounds (A, B, C, A, B, C, ...) so that drift in the
// machine's load falls on all of them alike.
//
//   pair_timer RUNS ENV_FILE ARGS_FILE -- COMMAND_A... --- COMMAND_B... [--- COMMAND_C...]
//
// ENV_FILE holds the environment of every command, one NAME=value a line; ARGS_FILE holds
// arguments appended to each, one a line (so that the timer's own argument list does not
// have to hold them once per command). "-" stands for an empty file.
// Standard output and error go to /dev/null.
//
// Prints one line per command: its median wall time in µs, the median of the per-round
// ratios A / this command (1 for A itself), and its median count of minor page faults as
// wait4's rusage gives them for the child alone. (The rusage's peak resident memory is not
// used: a child started with posix_spawn shares this process's memory until its exec, and
// the kernel counts that memory as the child's peak.)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

auto now_ns() -> double {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct Sample {
    double wall_ns;
    double minor_faults;
};

auto run_once(std::vector<char*>& argv, std::vector<char*>& envp) -> Sample {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = now_ns();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double elapsed = now_ns() - start;
    posix_spawn_file_actions_destroy(&actions);
    return {elapsed, static_cast<double>(usage.ru_minflt)};
}

auto median(std::vector<double> values) -> double {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

auto main(int argc, char** argv) -> int {
    if (argc < 7) {
        std::fprintf(stderr,
                     "usage: pair_timer RUNS ENV_FILE ARGS_FILE -- A... --- B... [--- C...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    auto lines_of = [](const char* path) {
        std::vector<std::string> lines;
        if (std::strcmp(path, "-") == 0) return lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    std::vector<std::string> env_lines = lines_of(argv[2]);
    std::vector<std::string> extra = lines_of(argv[3]);
    std::vector<char*> envp;
    for (auto& line : env_lines) envp.push_back(line.data());
    envp.push_back(nullptr);

    std::vector<std::vector<char*>> commands(1);
    for (int i = 5; i < argc; ++i) {  // argv[4] is "--"
        if (std::strcmp(argv[i], "---") == 0)
            commands.emplace_back();
        else
            commands.back().push_back(argv[i]);
    }
    for (auto& command : commands) {
        for (auto& arg : extra) command.push_back(arg.data());
        command.push_back(nullptr);
    }

    for (int warm = 0; warm < 5; ++warm)
        for (auto& command : commands) run_once(command, envp);
    const std::size_t n = commands.size();
    std::vector<std::vector<double>> times(n), ratios(n), faults(n);
    for (int r = 0; r < runs; ++r) {
        std::vector<Sample> round;
        for (auto& command : commands) round.push_back(run_once(command, envp));
        for (std::size_t c = 0; c < n; ++c) {
            times[c].push_back(round[c].wall_ns);
            ratios[c].push_back(round[0].wall_ns / round[c].wall_ns);
            faults[c].push_back(round[c].minor_faults);
        }
    }
    for (std::size_t c = 0; c < n; ++c)
        std::printf("%.1f %.3f %.0f\n", median(times[c]) / 1e3, median(ratios[c]),
                    median(faults[c]));
    return 0;
}
