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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "needs_package.hpp"

namespace {

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A descriptor of this test process, closed when dropped, so that a check that throws
// half-way through setting up a child leaves nothing open.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    auto operator=(Fd&& other) noexcept -> Fd& {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    auto operator=(const Fd&) -> Fd& = delete;
    ~Fd() { reset(); }

    [[nodiscard]] auto get() const -> int { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

auto make_pipe() -> Pipe {
    int ends[2] = {-1, -1};
    check(::pipe2(ends, O_CLOEXEC) == 0, "pipe");
    return {Fd(ends[0]), Fd(ends[1])};
}

auto open_file(const char* path, int flags, const char* what) -> Fd {
    Fd fd(::open(path, flags | O_CLOEXEC, 0644));
    check(fd.get() >= 0, what);
    return fd;
}

// The child's standard output: the descriptor that becomes its descriptor 1 (none: 1 is
// closed in the child), and the end this process reads (none when nothing is to be read).
struct StdoutEnds {
    Fd child;
    Fd reader;
};

auto open_stdout(const Invocation& invocation) -> StdoutEnds {
    switch (invocation.stdout_kind) {
        case StdoutKind::pipe:
        case StdoutKind::slow_reader: {
            Pipe pipe = make_pipe();
            return {std::move(pipe.write), std::move(pipe.read)};
        }
        case StdoutKind::broken_pipe:
            // The reader is gone before the child starts.
            return {std::move(make_pipe().write), Fd()};
        case StdoutKind::dev_full:
            return {open_file("/dev/full", O_WRONLY, "open /dev/full"), Fd()};
        case StdoutKind::file:
            return {open_file(invocation.stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                              "open stdout file"),
                    Fd()};
        case StdoutKind::pty: {
            Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
            check(
                master.get() >= 0 && ::grantpt(master.get()) == 0 && ::unlockpt(master.get()) == 0,
                "posix_openpt");
            Fd slave = open_file(::ptsname(master.get()), O_RDWR | O_NOCTTY, "open pty slave");
            termios raw{};
            ::tcgetattr(slave.get(), &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(slave.get(), TCSANOW, &raw);
            return {std::move(slave), std::move(master)};
        }
        case StdoutKind::closed:
            return {};
    }
    throw std::logic_error("unknown StdoutKind");
}

// Reads both descriptors to their end (or EIO on a pty whose slave has closed). A negative
// descriptor has nothing to read.
void drain(int out_fd, int err_fd, std::string& out, std::string& err, bool slow) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    char buffer[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        const int ready = ::poll(fds, 2, 30000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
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

// posix_spawn's descriptor actions and attributes, destroyed on every way out.
class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    auto operator=(const SpawnSetup&) -> SpawnSetup& = delete;
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }

    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
};

// Descriptors 0 to 2 of the child as the invocation asks, the working directory, and the
// default disposition of SIGPIPE.
void prepare(SpawnSetup& setup, const Invocation& invocation, int child_stdout, int child_stderr) {
    if (invocation.close_stdin) posix_spawn_file_actions_addclose(&setup.actions, 0);
    if (child_stdout >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, child_stdout, 1);
    } else {
        posix_spawn_file_actions_addclose(&setup.actions, 1);
    }
    if (invocation.close_stderr) {
        posix_spawn_file_actions_addclose(&setup.actions, 2);
    } else {
        posix_spawn_file_actions_adddup2(&setup.actions, child_stderr, 2);
    }
    if (!invocation.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&setup.actions, invocation.cwd.c_str());
    // The child starts with descriptors 0 to 2 only, whatever this process inherited, so
    // that a descriptor the harness leaves open is its own.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);

    // A test runner may ignore SIGPIPE; the child must start with the default disposition
    // so that the harness's own handling is what is tested.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF);
}

auto pointers(std::vector<std::string>& words) -> std::vector<char*> {
    std::vector<char*> out;
    for (std::string& word : words) out.push_back(word.data());
    out.push_back(nullptr);
    return out;
}

// Starts the harness, or the wrapper that runs it, with the invocation's arguments and
// exactly its environment.
auto spawn(const Invocation& invocation, int child_stdout, int child_stderr) -> pid_t {
    SpawnSetup setup;
    prepare(setup, invocation, child_stdout, child_stderr);

    std::vector<std::string> words = invocation.wrapper;
    // The suite's wrapper (memcheck) wraps the harness itself, not programs built on the library.
    if (words.empty() && invocation.executable.empty()) words = suite_wrapper();
    const bool wrapped = !words.empty();
    const std::string program =
        invocation.executable.empty() ? harness_path() : invocation.executable;
    // A wrapper starts the program by the argv[0] the test chose, so that the harness still
    // sees it: a bare name is found through PATH, a path must lead to the harness from the
    // working directory.
    words.push_back(invocation.program);
    words.insert(words.end(), invocation.args.begin(), invocation.args.end());

    std::vector<std::string> env = invocation.env;
    // A sanitizer build of the harness takes its runtime's settings from the suite's own
    // environment; they change nothing the harness itself reads. A test that shows what a
    // sanitizer does sets them itself, and its settings are the ones the program sees.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        const std::string prefix = std::string(name) + "=";
        const bool chosen = std::any_of(env.begin(), env.end(), [&](const std::string& entry) {
            return entry.starts_with(prefix);
        });
        if (const char* value = std::getenv(name); value != nullptr && !chosen) {
            env.push_back(prefix + value);
        }
    }
    if (wrapped && invocation.program.find('/') == std::string::npos) {
        env.push_back("PATH=" + std::filesystem::path(program).parent_path().string() +
                      ":/usr/bin:/bin");
    }

    const std::string path = wrapped ? words.front() : program;
    std::vector<char*> argv = pointers(words);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    const int spawned = wrapped ? ::posix_spawnp(&pid, path.c_str(), &setup.actions,
                                                 &setup.attributes, argv.data(), envp.data())
                                : ::posix_spawn(&pid, path.c_str(), &setup.actions,
                                                &setup.attributes, argv.data(), envp.data());
    if (spawned != 0) {
        throw std::runtime_error("posix_spawn " + path + ": " + std::strerror(spawned));
    }
    return pid;
}

auto wait_for(pid_t pid) -> int {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

auto harness_path() -> std::string {
    return HARNESS_BINARY;
}

auto run_harness(const Invocation& invocation) -> Outcome {
    Pipe err = make_pipe();
    StdoutEnds out = open_stdout(invocation);
    const pid_t pid = spawn(invocation, out.child.get(), err.write.get());
    // Only the child holds its ends now, so the reads below end when the child does.
    out.child.reset();
    err.write.reset();

    Outcome outcome;
    drain(out.reader.get(), err.read.get(), outcome.out, outcome.err,
          invocation.stdout_kind == StdoutKind::slow_reader);
    const int status = wait_for(pid);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (invocation.stdout_kind == StdoutKind::file) outcome.out = read_file(invocation.stdout_file);
    return outcome;
}

auto run_program(const std::string& program, std::vector<std::string> args,
                 std::vector<std::string> env, StdoutKind out) -> Outcome {
    Invocation invocation;
    invocation.stdout_kind = out;
    invocation.executable = program;
    invocation.program = program;
    invocation.args = std::move(args);
    invocation.env = std::move(env);
    return run_harness(invocation);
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
    static const std::regex test_panicked(
        "thread '([^'\\n]+)' \\([0-9]+\\) (panicked|failed a check) at");
    text = std::regex_replace(text, finished, "finished in <elapsed>");
    text = std::regex_replace(text, exec_time, "\"exec_time\": <elapsed>");
    text = std::regex_replace(text, panicked, "thread 'main' (<pid>) panicked at <location>:");
    // A test's failure report: its thread id varies, its location is the test's own source.
    text = std::regex_replace(text, test_panicked, "thread '$1' (<tid>) $2 at");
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
