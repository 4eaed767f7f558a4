// Times two commands in interleaved pairs (A, B, A, B, ...) so that drift in the machine's
// load falls on both alike, and prints the medians and the median of the per-pair ratios.
//
//   pair_timer RUNS ENV_FILE ARGS_FILE -- COMMAND_A... --- COMMAND_B...
//
// ENV_FILE holds the environment of both commands, one NAME=value a line; ARGS_FILE holds
// arguments appended to both, one a line (so that the timer's own argument list does not
// have to hold them twice). "-" stands for an empty file.
// Standard output and error go to /dev/null.

#include <fcntl.h>
#include <spawn.h>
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

auto run_once(std::vector<char*>& argv, std::vector<char*>& envp) -> double {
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
    waitpid(pid, &status, 0);
    const double elapsed = now_ns() - start;
    posix_spawn_file_actions_destroy(&actions);
    return elapsed;
}

auto median(std::vector<double> values) -> double {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

auto main(int argc, char** argv) -> int {
    if (argc < 7) {
        std::fprintf(stderr, "usage: pair_timer RUNS ENV_FILE ARGS_FILE -- A... --- B...\n");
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

    std::vector<char*> a, b;
    int i = 5;  // argv[4] is "--"
    for (; i < argc && std::strcmp(argv[i], "---") != 0; ++i) a.push_back(argv[i]);
    for (++i; i < argc; ++i) b.push_back(argv[i]);
    for (auto& arg : extra) {
        a.push_back(arg.data());
        b.push_back(arg.data());
    }
    a.push_back(nullptr);
    b.push_back(nullptr);

    for (int warm = 0; warm < 5; ++warm) {
        run_once(a, envp);
        run_once(b, envp);
    }
    std::vector<double> times_a, times_b, ratios;
    for (int r = 0; r < runs; ++r) {
        const double ta = run_once(a, envp);
        const double tb = run_once(b, envp);
        times_a.push_back(ta);
        times_b.push_back(tb);
        ratios.push_back(ta / tb);
    }
    std::printf("%.1f %.1f %.3f\n", median(times_a) / 1e3, median(times_b) / 1e3, median(ratios));
    return 0;
}
