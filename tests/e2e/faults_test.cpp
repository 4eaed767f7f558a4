// Faults injected into the harness's own writes with strace: interrupted writes, writes that
// take nothing, short writes and a full device on a chosen write, for a run and a listing in
// each format; start-up's query of the standard descriptors failing; and slow readers, closed
// descriptors and log files that cannot be created.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "needs_package.hpp"
#include "temp_dir.hpp"

namespace {

const std::vector<std::string> kUnstable = {"HARNESS_UNSTABLE=1"};
const std::string kPrettyRun =
    "\nrunning 0 tests\n\ntest result: ok. 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered "
    "out; finished in <elapsed>\n\n";
const std::string kJsonRun =
    "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0 }\n"
    "{ \"type\": \"suite\", \"event\": \"ok\", \"passed\": 0, \"failed\": 0, \"ignored\": 0, "
    "\"measured\": 0, \"filtered_out\": 0, \"exec_time\": <elapsed> }\n";
const std::string kJunitRun =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><testsuites><testsuite name=\"test\" "
    "package=\"test\" id=\"0\" errors=\"0\" failures=\"0\" tests=\"0\" skipped=\"0\" "
    "><system-out/><system-err/></testsuite></testsuites>\n";
const std::string kPrettyList = "0 tests, 0 benchmarks\n";
const std::string kJsonList =
    "{ \"type\": \"suite\", \"event\": \"discovery\" }\n"
    "{ \"type\": \"suite\", \"event\": \"completed\", \"tests\": 0, \"benchmarks\": 0, \"total\": "
    "0, "
    "\"ignored\": 0 }\n";

// A mode of the program and what it writes, in the order of its write calls.
struct Mode {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> writes;  // masked texts of each write to standard output
    // Which of those writes send text that the stream held first: when such a write fails,
    // the stream still holds the text and the exit flush delivers it.
    std::vector<bool> held;
};

auto modes() -> std::vector<Mode> {
    const std::vector<std::string> json = {"-Z", "unstable-options", "--format", "json"};
    const std::vector<std::string> junit = {"-Z", "unstable-options", "--format", "junit"};
    auto with = [](std::vector<std::string> a, const char* extra) {
        a.emplace_back(extra);
        return a;
    };
    // clang-format off
    const std::vector<std::string> pretty_run = {
        "\nrunning 0 tests\n", "\n", "test result: ", "ok",
        ". 0 passed; 0 failed; 0 ignored; 0 measured; 0 filtered out", "; finished in <elapsed>",
        "\n\n"};
    // "test result: " and the pieces after it until "\n\n" wait in the buffer for their flush.
    const std::vector<bool> pretty_held = {false, false, true, true, true, true, false};
    // --show-output puts its section, two headings written whole, between the two.
    std::vector<std::string> show_output_run = pretty_run;
    show_output_run.insert(show_output_run.begin() + 1, {"\nsuccesses:\n", "\nsuccesses:\n"});
    std::vector<bool> show_output_held = pretty_held;
    show_output_held.insert(show_output_held.begin() + 1, {false, false});
    return {
        {"run_pretty", {}, pretty_run, pretty_held},
        {"run_show_output", {"--show-output"}, show_output_run, show_output_held},
        {"run_terse", {"-q"}, pretty_run, pretty_held},
        {"run_json", json, {kJsonRun.substr(0, kJsonRun.find('\n') + 1), kJsonRun.substr(kJsonRun.find('\n') + 1)}, {false, false}},
        {"run_junit", junit, {kJunitRun}, {true}},
        {"list_pretty", {"--list"}, {kPrettyList}, {false}},
        {"list_terse", {"--list", "-q"}, {}, {}},
        {"list_json", with(json, "--list"), {kJsonList.substr(0, kJsonList.find('\n') + 1), kJsonList.substr(kJsonList.find('\n') + 1)}, {false, false}},
        {"list_junit", with(junit, "--list"), {kPrettyList}, {false}},
    };
    // clang-format on
}

auto joined(const std::vector<std::string>& writes, std::size_t count) -> std::string {
    std::string out;
    for (std::size_t i = 0; i < count && i < writes.size(); ++i) out += writes[i];
    return out;
}

auto strace(const std::string& inject) -> std::vector<std::string> {
    return {"strace", "-f", "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:" + inject};
}

constexpr const char* kWriteZero =
    "error: io error when listing tests: Error { kind: WriteZero, message: \"failed to write whole "
    "buffer\" }\n";
constexpr const char* kFull =
    "error: io error when listing tests: Os { code: 28, kind: StorageFull, message: \"No space "
    "left on device\" }\n";

class Faults : public ::testing::Test {
protected:
    void SetUp() override {
        if (!have_program("strace")) GTEST_SKIP() << needs_package("strace", "strace");
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer runtime probes memory with writes of its own, which the injected
        // faults would hit first; these cases run in the plain builds.
        GTEST_SKIP() << "fault injection counts the sanitizer runtime's own writes";
#endif
    }
};

TEST_F(Faults, InterruptedWritesAreRepeated) {
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.name);
        const Outcome outcome = run_harness(
            {.args = mode.args, .env = kUnstable, .wrapper = strace("error=EINTR:when=1..3")});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(mask_variable_parts(outcome.out), joined(mode.writes, 99));
        EXPECT_EQ(outcome.err, "");
    }
}

TEST_F(Faults, WriteThatTakesNothingFailsWithWriteZero) {
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.name);
        const Outcome outcome = run_harness(
            {.args = mode.args, .env = kUnstable, .wrapper = strace("retval=0:when=1")});
        if (mode.writes.empty()) {
            EXPECT_EQ(outcome.status, 0);
            continue;
        }
        EXPECT_EQ(outcome.status, 101);
        EXPECT_EQ(outcome.err, kWriteZero);
        // A document held back by the line buffer is still delivered by the exit flush;
        // a line written straight through is what failed, and nothing follows it.
        EXPECT_EQ(mask_variable_parts(outcome.out),
                  mode.name == std::string("run_junit") ? kJunitRun : "");
    }
}

// The device is full for exactly one write, each in turn: the pieces before it arrived,
// nothing after it is attempted, and what the stream held goes out at exit.
TEST_F(Faults, FullDeviceOnEachWrite) {
    for (const Mode& mode : modes()) {
        for (std::size_t k = 1; k <= mode.writes.size(); ++k) {
            SCOPED_TRACE(std::string(mode.name) + ", write " + std::to_string(k));
            const Outcome outcome =
                run_harness({.args = mode.args,
                             .env = kUnstable,
                             .wrapper = strace("error=ENOSPC:when=" + std::to_string(k))});
            EXPECT_EQ(outcome.status, 101);
            EXPECT_EQ(outcome.err, kFull);
            EXPECT_EQ(mask_variable_parts(outcome.out),
                      joined(mode.writes, mode.held[k - 1] ? k : k - 1));
        }
    }
}

// strace skips the call and reports one byte taken: that byte is lost, and the rest of the
// write must follow from the next byte, in order.
TEST_F(Faults, ShortWriteContinuesAfterTheBytesTaken) {
    for (const Mode& mode : modes()) {
        if (mode.writes.empty()) continue;
        SCOPED_TRACE(mode.name);
        const Outcome outcome = run_harness(
            {.args = mode.args, .env = kUnstable, .wrapper = strace("retval=1:when=1")});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(mask_variable_parts(outcome.out), joined(mode.writes, 99).substr(1));
    }
}

TEST(SlowReader, EveryByteArrivesInOrder) {
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.name);
        const Outcome outcome = run_harness(
            {.args = mode.args, .env = kUnstable, .stdout_kind = StdoutKind::slow_reader});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(mask_variable_parts(outcome.out), joined(mode.writes, 99));
    }
    const Outcome help = run_harness({.args = {"--help"}, .stdout_kind = StdoutKind::slow_reader});
    EXPECT_EQ(help.out, run_harness({.args = {"--help"}}).out);
}

TEST(ClosedDescriptors, EveryModeSucceedsIntoDevNull) {
    for (const Mode& mode : modes()) {
        SCOPED_TRACE(mode.name);
        const Outcome outcome = run_harness({.args = mode.args,
                                             .env = kUnstable,
                                             .stdout_kind = StdoutKind::closed,
                                             .close_stdin = true,
                                             .close_stderr = true});
        EXPECT_EQ(outcome.status, 0);
    }
}

TEST(ClosedDescriptors, ErrorsStillGiveTheStatusWithStandardErrorClosed) {
    const Outcome bogus = run_harness({.args = {"--bogus"}, .close_stderr = true});
    EXPECT_EQ(bogus.status, 101);
    EXPECT_EQ(bogus.out, "");
    const Outcome fatal =
        run_harness({.env = {"HARNESS_THREADS=0"}, .close_stdin = true, .close_stderr = true});
    EXPECT_EQ(fatal.status, 101);
    EXPECT_EQ(fatal.out, "");
}

// Standard error refuses every write: the top-level message fails, the fatal report that
// says so fails too, and then nothing more is attempted (no note line after it).
TEST_F(Faults, AFailingStandardErrorEndsTheReportAtItsFirstWrite) {
    const TempDir dir;
    const std::string log = dir.file("strace.log");
    const Outcome outcome =
        run_harness({.args = {"--bogus"},
                     .wrapper = {"strace", "-s", "256", "-o", log, "-e", "trace=write", "-e",
                                 "inject=write:error=EIO"}});
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(outcome.out, "");
    std::vector<std::string> writes;
    std::istringstream lines(read_file(log));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("write(")) writes.push_back(line.substr(0, line.find(',')));
    }
    ASSERT_EQ(writes.size(), 2U) << read_file(log);
    EXPECT_EQ(writes[0], "write(2");
    EXPECT_EQ(writes[1], "write(2");
    EXPECT_NE(read_file(log).find("failed printing to stderr: Input/output error (os error 5)"),
              std::string::npos);
}

// Start-up's one query of the three standard descriptors, made to fail by strace. The
// release build is static and calls poll; ppoll is named too, for a C library that uses it.
auto failing_poll(const std::string& error) -> std::vector<std::string> {
    return {"strace", "-f",
            "-o",     "/dev/null",
            "-e",     "trace=poll,ppoll",
            "-e",     "inject=poll,ppoll:error=" + error + ":when=1"};
}

// Interrupted, the query is asked again; unavailable, each descriptor is probed on its own.
// Either way an open descriptor stays as it is and a closed one is opened on /dev/null before
// the log file is opened, so the report reaches the pipe it was given, the warning reaches
// standard error, and the log file, which would otherwise take a free standard number, stays
// empty.
TEST_F(Faults, StartUpFindsClosedDescriptorsWhenPollFails) {
    struct Row {
        const char* what;
        bool close_stdin;
        StdoutKind stdout_kind;
    };
    const Row rows[] = {
        {"standard input closed", true, StdoutKind::pipe},
        {"standard output closed", false, StdoutKind::closed},
        {"standard input and output closed", true, StdoutKind::closed},
    };
    for (const char* error : {"EINTR", "EINVAL", "EAGAIN", "ENOMEM"}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(error) + ", " + row.what);
            const TempDir dir;
            const Outcome outcome = run_harness({.args = {"--logfile", dir.file("log")},
                                                 .stdout_kind = row.stdout_kind,
                                                 .close_stdin = row.close_stdin,
                                                 .wrapper = failing_poll(error)});
            EXPECT_EQ(outcome.signal, 0);
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(mask_variable_parts(outcome.out),
                      row.stdout_kind == StdoutKind::pipe ? kPrettyRun : "");
            EXPECT_EQ(outcome.err, "warning: `--logfile` is deprecated");
            EXPECT_EQ(read_file(dir.file("log")), "");
        }
    }
}

// Any other failure of the query leaves the state of the descriptors unknown: start-up
// aborts before it reads or writes anything.
TEST_F(Faults, StartUpAbortsWhenPollFailsOtherwise) {
    // No core file from the abort, neither the harness's nor strace's passing the signal on.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &saved), 0);
    rlimit no_core = saved;
    no_core.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    const TempDir dir;
    for (const char* error : {"EFAULT", "EPERM", "EBADF", "ENOSYS"}) {
        SCOPED_TRACE(error);
        const Outcome outcome = run_harness(
            {.args = {"--logfile", "log"}, .cwd = dir.path(), .wrapper = failing_poll(error)});
        EXPECT_EQ(outcome.signal, SIGABRT);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "");
        EXPECT_NE(::access(dir.file("log").c_str(), F_OK), 0);
    }
    // A closed descriptor that cannot be opened on /dev/null aborts too: the log file would
    // otherwise take its number and receive the report. Under an outer wrapper (memcheck)
    // the first open is the wrapper's own, so this case runs in the plain builds only.
    if (std::getenv("HARNESS_E2E_WRAPPER") != nullptr) {
        ::setrlimit(RLIMIT_CORE, &saved);
        return;
    }
    const Outcome no_null =
        run_harness({.args = {"--logfile", "log"},
                     .stdout_kind = StdoutKind::closed,
                     .cwd = dir.path(),
                     .wrapper = {"strace", "-f", "-o", "/dev/null", "-e", "trace=open,openat", "-e",
                                 "inject=open,openat:error=EACCES:when=1"}});
    EXPECT_EQ(no_null.signal, SIGABRT);
    EXPECT_NE(::access(dir.file("log").c_str(), F_OK), 0);
    ::setrlimit(RLIMIT_CORE, &saved);
}

// Log files that cannot be created, each for a real cause.
struct LogCause {
    const char* name;
    std::string path;
    const char* description;
};

TEST(LogFileCauses, EachCauseGivesItsOwnDescription) {
    TempDir dir;
    write_file(dir.file("plain"), "");
    ::symlink("loop_b", dir.file("loop_a").c_str());
    ::symlink("loop_a", dir.file("loop_b").c_str());
    // clang-format off
    const LogCause causes[] = {
        {"under a regular file", "plain/x.log", "Os { code: 20, kind: NotADirectory, message: \"Not a directory\" }"},
        {"symlink loop", "loop_a", "Os { code: 40, kind: FilesystemLoop, message: \"Too many levels of symbolic links\" }"},
        {"300-byte name", std::string(300, 'n'), "Os { code: 36, kind: InvalidFilename, message: \"File name too long\" }"},
        {"missing directory", "missing/x.log", "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }"},
    };
    // clang-format on
    for (const LogCause& cause : causes) {
        SCOPED_TRACE(cause.name);
        for (const char* list : {"", "--list"}) {
            std::vector<std::string> args = {"--logfile", cause.path};
            if (*list != '\0') args.emplace_back(list);
            const Outcome outcome = run_harness({.args = args, .cwd = dir.path()});
            EXPECT_EQ(outcome.status, 101);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, std::string("warning: `--logfile` is deprecated") +
                                       "error: io error when listing tests: " + cause.description +
                                       "\n");
        }
    }
}

TEST(LogFileCauses, NoPermissionAsAnUnprivilegedUser) {
    if (::geteuid() != 0 || !have_program("setpriv"))
        GTEST_SKIP() << needs_package("util-linux", "setpriv, run as root");
    TempDir dir;
    ::mkdir(dir.file("locked").c_str(), 0755);
    ::chmod(dir.path().c_str(), 0755);
    const Outcome outcome = run_harness(
        {.args = {"--logfile", dir.file("locked") + "/x.log"},
         .wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}});
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(outcome.err,
              "warning: `--logfile` is deprecated"
              "error: io error when listing tests: Os { code: 13, kind: PermissionDenied, "
              "message: \"Permission denied\" }\n");
}

TEST(LogFileCauses, TooManyOpenFiles) {
    if (!have_program("prlimit")) GTEST_SKIP() << needs_package("util-linux", "prlimit");
    // Descriptors 0 to 2 and nothing more: the log file is the fourth.
    const Outcome outcome = run_harness({.args = {"--logfile", "/tmp/harness-never-created.log"},
                                         .wrapper = {"prlimit", "--nofile=3", "--"}});
    if (outcome.err.find("error while loading shared libraries") != std::string::npos) {
        GTEST_SKIP() << "a dynamically linked build cannot start with three descriptors";
    }
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(outcome.err,
              "warning: `--logfile` is deprecated"
              "error: io error when listing tests: Os { code: 24, kind: Uncategorized, "
              "message: \"Too many open files\" }\n");
}

TEST(LogFileCauses, ReadOnlyFileSystem) {
    TempDir dir;
    const std::string script =
        "mount -t tmpfs -o ro tmpfs '" + dir.path() + "' && exec \"$0\" \"$@\"";
    const auto outcome =
        run_harness_in_mount_namespace(script, {.args = {"--logfile", dir.file("x.log")}});
    if (!outcome) GTEST_SKIP() << outcome.error();
    EXPECT_EQ(outcome->status, 101);
    EXPECT_EQ(outcome->err,
              "warning: `--logfile` is deprecated"
              "error: io error when listing tests: Os { code: 30, kind: ReadOnlyFilesystem, "
              "message: \"Read-only file system\" }\n");
}

}  // namespace

namespace {

// Every mode against a standard output that cannot take anything.
TEST(StdoutFaults, EveryModeOnABrokenPipeAndAFullDevice) {
    struct Sink {
        StdoutKind kind;
        const char* description;
        const char* display;
    };
    // clang-format off
    const Sink sinks[] = {
        {StdoutKind::broken_pipe, "Os { code: 32, kind: BrokenPipe, message: \"Broken pipe\" }",
         "Broken pipe (os error 32)"},
        {StdoutKind::dev_full, "Os { code: 28, kind: StorageFull, message: \"No space left on device\" }",
         "No space left on device (os error 28)"},
    };
    // clang-format on
    for (const Sink& sink : sinks) {
        SCOPED_TRACE(sink.description);
        for (const Mode& mode : modes()) {
            SCOPED_TRACE(mode.name);
            const Outcome outcome =
                run_harness({.args = mode.args, .env = kUnstable, .stdout_kind = sink.kind});
            EXPECT_EQ(outcome.signal, 0);
            if (mode.writes.empty()) {
                // A terse listing writes nothing, so nothing can fail.
                EXPECT_EQ(outcome.status, 0);
                EXPECT_EQ(outcome.err, "");
                continue;
            }
            EXPECT_EQ(outcome.status, 101);
            EXPECT_EQ(outcome.err, std::string("error: io error when listing tests: ") +
                                       sink.description + "\n");
        }
        const Outcome help = run_harness({.args = {"--help"}, .stdout_kind = sink.kind});
        EXPECT_EQ(help.status, 101);
        EXPECT_EQ(
            mask_variable_parts(help.err),
            std::string(
                "\nthread 'main' (<pid>) panicked at <location>:\nfailed printing to stdout: ") +
                sink.display +
                "\nnote: run with `HARNESS_BACKTRACE=1` environment variable to display a "
                "backtrace\n");
    }
}

}  // namespace
