#include "e2e_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "needs_package.hpp"

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Reads both descriptors to their end (or EIO on a pty whose slave has closed).
void drain(int out_fd, int err_fd, std::string& out, std::string& err, bool slow) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 2, 30000) <= 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const std::size_t want = (slow && i == 0) ? 1 : sizeof buffer;
            const ssize_t got = ::read(fds[i].fd, buffer, want);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
                if (slow && i == 0) {
                    const timespec pause{0, 2'000'000};
                    ::nanosleep(&pause, nullptr);
                }
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
            }
        }
    }
}

// HARNESS_E2E_WRAPPER (for example a valgrind command line, words split at blanks) runs
// every invocation of the suite under that command.
auto suite_wrapper() -> std::vector<std::string> {
    std::vector<std::string> words;
    const char* wrapper = std::getenv("HARNESS_E2E_WRAPPER");
    if (wrapper == nullptr) return words;
    std::stringstream stream(wrapper);
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

}  // namespace

auto harness_path() -> std::string {
    return HARNESS_BINARY;
}

auto run_harness(const Invocation& invocation) -> Outcome {
    Outcome outcome;
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int child_stdout = -1;
    int pty_master = -1;

    check(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
    switch (invocation.stdout_kind) {
        case StdoutKind::pipe:
        case StdoutKind::slow_reader:
        case StdoutKind::broken_pipe:
            check(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
            child_stdout = out_pipe[1];
            if (invocation.stdout_kind == StdoutKind::broken_pipe) {
                ::close(out_pipe[0]);
                out_pipe[0] = -1;
            }
            break;
        case StdoutKind::dev_full:
            child_stdout = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            check(child_stdout >= 0, "open /dev/full");
            break;
        case StdoutKind::file:
            child_stdout = ::open(invocation.stdout_file.c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            check(child_stdout >= 0, "open stdout file");
            break;
        case StdoutKind::pty: {
            pty_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            check(pty_master >= 0 && ::grantpt(pty_master) == 0 && ::unlockpt(pty_master) == 0,
                  "posix_openpt");
            child_stdout = ::open(::ptsname(pty_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
            check(child_stdout >= 0, "open pty slave");
            termios raw{};
            ::tcgetattr(child_stdout, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(child_stdout, TCSANOW, &raw);
            break;
        }
        case StdoutKind::closed:
            break;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (invocation.close_stdin) posix_spawn_file_actions_addclose(&actions, 0);
    if (child_stdout >= 0) {
        posix_spawn_file_actions_adddup2(&actions, child_stdout, 1);
    } else {
        posix_spawn_file_actions_addclose(&actions, 1);
    }
    if (invocation.close_stderr) {
        posix_spawn_file_actions_addclose(&actions, 2);
    } else {
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    }
    if (!invocation.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, invocation.cwd.c_str());
    // The child starts with descriptors 0 to 2 only, whatever this process inherited, so
    // that a descriptor the harness leaves open is its own.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // A test runner may ignore SIGPIPE; the child must start with the default disposition
    // so that the harness's own handling is what is tested.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words = invocation.wrapper;
    if (words.empty()) words = suite_wrapper();
    std::string program = harness_path();
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    // A wrapper starts the program by the argv[0] the test chose, so that the harness still
    // sees it: a bare name is found through PATH, a path must lead to the harness from the
    // working directory.
    const bool by_name = invocation.program.find('/') == std::string::npos;
    std::string argv0 = invocation.program;
    argv.push_back(argv0.data());
    std::vector<std::string> args = invocation.args;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = invocation.env;
    // A sanitizer build of the harness takes its runtime's settings from the suite's own
    // environment; they change nothing the harness itself reads.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    if (!words.empty() && by_name) {
        env.push_back("PATH=" + std::filesystem::path(program).parent_path().string() +
                      ":/usr/bin:/bin");
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const char* path = words.empty() ? program.c_str() : words.front().c_str();
    pid_t pid = -1;
    const int spawned =
        words.empty() ? ::posix_spawn(&pid, path, &actions, &attributes, argv.data(), envp.data())
                      : ::posix_spawnp(&pid, path, &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) throw std::runtime_error("posix_spawn failed");

    ::close(err_pipe[1]);
    if (out_pipe[1] >= 0) ::close(out_pipe[1]);
    if (invocation.stdout_kind == StdoutKind::dev_full ||
        invocation.stdout_kind == StdoutKind::file || invocation.stdout_kind == StdoutKind::pty) {
        ::close(child_stdout);
    }
    const int read_out = invocation.stdout_kind == StdoutKind::pty ? pty_master : out_pipe[0];
    drain(read_out >= 0 ? read_out : -1, err_pipe[0], outcome.out, outcome.err,
          invocation.stdout_kind == StdoutKind::slow_reader);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (invocation.stdout_kind == StdoutKind::file) outcome.out = read_file(invocation.stdout_file);
    return outcome;
}

auto run_harness_in_mount_namespace(const std::string& setup, Invocation invocation)
    -> std::expected<Outcome, std::string> {
    if (::geteuid() != 0 || !have_program("unshare")) {
        return std::unexpected(needs_package("util-linux", "unshare, run as root"));
    }
    invocation.wrapper = {"unshare", "-m", "sh", "-c", setup};
    Outcome outcome = run_harness(invocation);
    // A container may forbid mounting even to root; mount then names itself in its error.
    if (outcome.err.find("mount:") != std::string::npos) {
        return std::unexpected("mount is not permitted here");
    }
    return outcome;
}

auto mask_variable_parts(std::string text) -> std::string {
    static const std::regex finished("finished in [0-9]+\\.[0-9]{2}s");
    static const std::regex exec_time("\"exec_time\": [0-9]+(\\.[0-9]+)?");
    static const std::regex panicked(
        "thread 'main' \\([0-9]+\\) panicked at [^\\n]*:[0-9]+:[0-9]+:");
    text = std::regex_replace(text, finished, "finished in <elapsed>");
    text = std::regex_replace(text, exec_time, "\"exec_time\": <elapsed>");
    text = std::regex_replace(text, panicked, "thread 'main' (<pid>) panicked at <location>:");
    return text;
}

void expect_golden(const std::string& name, const std::string& suffix, const std::string& actual) {
    const std::string path =
        std::string(HARNESS_SOURCE_DIR) + "/tests/e2e/golden/" + name + "." + suffix;
    const char* update = std::getenv("UPDATE_GOLDEN");
    if (update != nullptr && std::string(update) == "1") {
        write_file(path, actual);
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << "missing golden file " << path;
    EXPECT_EQ(read_file(path), actual) << "golden file " << path;
}

auto read_file(const std::string& path) -> std::string {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

auto have_program(const std::string& name) -> bool {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}
