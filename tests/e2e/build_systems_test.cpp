// What a build system's test runner asks of a program through the environment (Bazel's test
// protocol: shards, the JUnit file, the filter, the premature-exit file), and a run stopped
// from outside by SIGTERM or SIGINT, as a runner stops it at its timeout.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.hpp"
#include "needs_package.hpp"
#include "temp_dir.hpp"

namespace {

// The "test NAME ... RESULT" lines of a pretty report, by name.
auto reported(const std::string& report) -> std::map<std::string, std::string> {
    static const std::regex line("^test (\\S+) \\.\\.\\. (.*)$", std::regex::multiline);
    std::map<std::string, std::string> results;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
         it != std::sregex_iterator(); ++it) {
        results.emplace((*it)[1], (*it)[2]);
    }
    return results;
}

auto without_times(const std::string& text) -> std::string {
    static const std::regex time_attribute(" time=\"[0-9.]+\"");
    return std::regex_replace(mask_variable_parts(text), time_attribute, " time=\"<elapsed>\"");
}

auto shard_env(int index, int total) -> std::vector<std::string> {
    return {"TEST_SHARD_INDEX=" + std::to_string(index),
            "TEST_TOTAL_SHARDS=" + std::to_string(total)};
}

// For totals 1 to 5 the shards together run the whole selection, each test exactly once with
// its own result, in shards whose sizes differ by at most one; each shard says it understood.
TEST(BuildSystems, ShardsSplitTheSelectionWhole) {
    const Outcome whole = run_program(PROGRAM_e2e_sharded, {});
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    const auto everything = reported(whole.out);
    ASSERT_EQ(everything.size(), 11U) << whole.out;
    const TempDir dir;
    for (int total = 1; total <= 5; ++total) {
        std::map<std::string, std::string> seen;
        std::size_t smallest = everything.size(), largest = 0;
        for (int index = 0; index < total; ++index) {
            SCOPED_TRACE(std::to_string(index) + " of " + std::to_string(total));
            const std::string status_file = dir.file("status" + std::to_string(index));
            std::vector<std::string> env = shard_env(index, total);
            env.push_back("TEST_SHARD_STATUS_FILE=" + status_file);
            const Outcome shard = run_program(PROGRAM_e2e_sharded, {}, env);
            EXPECT_EQ(shard.status, 0) << shard.err;
            EXPECT_TRUE(std::filesystem::exists(status_file));
            const auto results = reported(shard.out);
            for (const auto& [name, result] : results) {
                EXPECT_TRUE(seen.emplace(name, result).second) << name << " ran twice";
            }
            smallest = std::min(smallest, results.size());
            largest = std::max(largest, results.size());
            const std::string filtered =
                "; " + std::to_string(everything.size() - results.size()) + " filtered out;";
            EXPECT_NE(shard.out.find(filtered), std::string::npos) << shard.out;
        }
        EXPECT_EQ(seen, everything) << "total " << total;
        EXPECT_LE(largest - smallest, 1U) << "total " << total;
    }
}

// The split is decided by the sorted names, not by the run order: a shuffled shard runs the
// same tests as the unshuffled one.
TEST(BuildSystems, ShardDoesNotDependOnTheRunOrder) {
    const Outcome plain = run_program(PROGRAM_e2e_sharded, {}, shard_env(1, 3));
    std::vector<std::string> env = shard_env(1, 3);
    env.push_back("HARNESS_UNSTABLE=1");
    const Outcome shuffled =
        run_program(PROGRAM_e2e_sharded, {"-Z", "unstable-options", "--shuffle-seed", "7"}, env);
    EXPECT_EQ(reported(plain.out), reported(shuffled.out));
}

// Malformed shard variables stop the program before anything runs or is created; --help and
// --list do not read them.
TEST(BuildSystems, MalformedShardVariablesAreRefused) {
    struct Case {
        std::vector<std::string> env;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"TEST_TOTAL_SHARDS=4"}, "TEST_TOTAL_SHARDS is set without TEST_SHARD_INDEX"},
        {{"TEST_SHARD_INDEX=0"}, "TEST_SHARD_INDEX is set without TEST_TOTAL_SHARDS"},
        {{"TEST_TOTAL_SHARDS=four", "TEST_SHARD_INDEX=0"},
         "TEST_TOTAL_SHARDS is `four`, should be a number (invalid digit found in string)"},
        {{"TEST_TOTAL_SHARDS=4", "TEST_SHARD_INDEX=-1"},
         "TEST_SHARD_INDEX is `-1`, should be a number (invalid digit found in string)"},
        {{"TEST_TOTAL_SHARDS=", "TEST_SHARD_INDEX=0"},
         "TEST_TOTAL_SHARDS is ``, should be a number (cannot parse integer from empty string)"},
        {{"TEST_TOTAL_SHARDS=4", "TEST_SHARD_INDEX=4"},
         "TEST_SHARD_INDEX is 4, should be below TEST_TOTAL_SHARDS (4)"},
        {{"TEST_TOTAL_SHARDS=0", "TEST_SHARD_INDEX=0"},
         "TEST_SHARD_INDEX is 0, should be below TEST_TOTAL_SHARDS (0)"},
    };
    const TempDir dir;
    const std::string status_file = dir.file("status");
    const Outcome listing = run_program(PROGRAM_e2e_sharded, {"--list"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> env = c.env;
        env.push_back("TEST_SHARD_STATUS_FILE=" + status_file);
        env.push_back("XML_OUTPUT_FILE=" + dir.file("junit.xml"));
        const Outcome outcome = run_program(PROGRAM_e2e_sharded, {}, env);
        EXPECT_EQ(outcome.status, 101);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, "error: " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(status_file));
        EXPECT_FALSE(std::filesystem::exists(dir.file("junit.xml")));

        const Outcome listed = run_program(PROGRAM_e2e_sharded, {"--list"}, env);
        EXPECT_EQ(listed.status, 0);
        EXPECT_EQ(listed.out, listing.out);
        const Outcome help = run_program(PROGRAM_e2e_sharded, {"--help"}, env);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
    }
}

// XML_OUTPUT_FILE gets the run's JUnit document whatever the report on standard output; a
// file that cannot be written is an I/O error of the run. (The segfault is left out: under a
// sanitizer its report holds addresses that differ from run to run.)
TEST(BuildSystems, JunitDocumentIsAlsoWrittenToTheNamedFile) {
    const TempDir dir;
    const std::string file = dir.file("test.xml");
    const std::vector<std::string> env = {"HARNESS_UNSTABLE=1", "XML_OUTPUT_FILE=" + file};
    const Outcome junit =
        run_program(PROGRAM_failure_showcase,
                    {"-Z", "unstable-options", "--format", "junit", "--test-threads", "1", "--skip",
                     "hangs", "--skip", "segfaults"},
                    env);
    EXPECT_EQ(junit.status, 101);
    EXPECT_EQ(without_times(read_file(file)), without_times(junit.out));

    const Outcome pretty =
        run_program(PROGRAM_failure_showcase,
                    {"--test-threads", "1", "--skip", "hangs", "--skip", "segfaults"}, env);
    const Outcome alone = run_program(PROGRAM_failure_showcase, {"--test-threads", "1", "--skip",
                                                                 "hangs", "--skip", "segfaults"});
    EXPECT_EQ(pretty.status, 101);
    EXPECT_EQ(without_times(pretty.out), without_times(alone.out));
    EXPECT_EQ(without_times(read_file(file)), without_times(junit.out));
    if (have_program("xmllint")) {
        const std::string schema =
            std::string(HARNESS_SOURCE_DIR) + "/tests/e2e/schemas/junit-10.xsd";
        EXPECT_EQ(std::system(
                      ("xmllint --noout --schema " + schema + " " + file + " 2>/dev/null").c_str()),
                  0);
    }

    const Outcome unwritable =
        run_program(PROGRAM_e2e_sharded, {}, {"XML_OUTPUT_FILE=" + dir.file("missing/test.xml")});
    EXPECT_EQ(unwritable.status, 101);
    EXPECT_EQ(unwritable.out, "");
    EXPECT_EQ(unwritable.err,
              "error: io error when listing tests: Os { code: 2, kind: NotFound, message: \"No "
              "such file or directory\" }\n");
}

// TESTBRIDGE_TEST_ONLY stands in for the command line's filters.
TEST(BuildSystems, TestOnlyVariableReplacesTheFilters) {
    const Outcome outcome =
        run_program(PROGRAM_e2e_sharded, {"alpha"}, {"TESTBRIDGE_TEST_ONLY=gamma::"});
    EXPECT_EQ(outcome.status, 0);
    std::vector<std::string> names;
    for (const auto& [name, result] : reported(outcome.out)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"gamma::one", "gamma::two"}));
}

// The premature-exit file exists while the run does: a run that ends removes it, and an exit
// inside a test running in the harness's own process leaves it behind.
TEST(BuildSystems, PrematureExitFileIsLeftOnlyByAnEarlyExit) {
    const TempDir dir;
    const std::string file = dir.file("premature");
    const std::vector<std::string> env = {"HARNESS_UNSTABLE=1", "TEST_PREMATURE_EXIT_FILE=" + file};
    const Outcome whole =
        run_program(PROGRAM_failure_showcase, {"--exact", "showcase::exits"}, env);
    EXPECT_EQ(whole.status, 101);
    EXPECT_FALSE(std::filesystem::exists(file));
    const Outcome early = run_program(
        PROGRAM_failure_showcase,
        {"-Z", "unstable-options", "--force-run-in-process", "--exact", "showcase::exits"}, env);
    EXPECT_EQ(early.status, 3);
    EXPECT_TRUE(std::filesystem::exists(file));
}

// The program without tests reads none of these variables and writes none of their files,
// however they are set: its output is byte for byte what it is without them.
TEST(BuildSystems, EmptyProgramIgnoresTheProtocol) {
    const TempDir dir;
    const std::vector<std::string> files = {dir.file("status"), dir.file("test.xml"),
                                            dir.file("premature")};
    const std::vector<std::vector<std::string>> variable_sets = {
        {"TEST_TOTAL_SHARDS=4", "TEST_SHARD_INDEX=1"},
        {"TEST_TOTAL_SHARDS=x", "TEST_SHARD_INDEX=9"},
        {"TEST_SHARD_INDEX=9"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {}, {"--list"}, {"-Z", "unstable-options", "--format", "junit"}, {"--help"}, {"--bogus"}};
    for (const auto& variables : variable_sets) {
        std::vector<std::string> env = variables;
        env.insert(env.end(), {"HARNESS_UNSTABLE=1", "TEST_SHARD_STATUS_FILE=" + files[0],
                               "XML_OUTPUT_FILE=" + files[1], "TESTBRIDGE_TEST_ONLY=nothing",
                               "TEST_PREMATURE_EXIT_FILE=" + files[2]});
        for (const auto& args : commands) {
            SCOPED_TRACE(variables.front() + (args.empty() ? "" : " " + args.front()));
            Invocation plain;
            plain.args = args;
            plain.env = {"HARNESS_UNSTABLE=1"};
            Invocation with = plain;
            with.env = env;
            const Outcome expected = run_harness(plain);
            const Outcome actual = run_harness(with);
            EXPECT_EQ(actual.status, expected.status);
            EXPECT_EQ(mask_variable_parts(actual.out), mask_variable_parts(expected.out));
            EXPECT_EQ(actual.err, expected.err);
            for (const std::string& file : files) EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
}

// A run started in the background, its report going to a file.
class BackgroundRun {
public:
    BackgroundRun(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env, const std::string& out) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
    }
    BackgroundRun(const BackgroundRun&) = delete;
    auto operator=(const BackgroundRun&) -> BackgroundRun& = delete;
    ~BackgroundRun() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        (void)wait_status();
    }
    void signal(int number) const { ::kill(pid_, number); }
    // The exit status, or -1 when a signal ended it.
    auto wait_status() -> int {
        int status = 0;
        while (::waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
};

auto pids_in(const std::string& file) -> std::vector<pid_t> {
    std::istringstream lines(read_file(file));
    std::vector<pid_t> pids;
    for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
    return pids;
}

// SIGTERM or SIGINT in the middle of a run: the hanging test and its child are ended, the test
// is reported unfinished with what it printed, the tests after it as not run, the reports are
// whole (the JUnit file validates), and the exit status is 101.
TEST(BuildSystems, RunStoppedBySignalReportsAndExits101) {
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        const TempDir dir;
        const std::string pids = dir.file("pids"), out = dir.file("out"), xml = dir.file("xml");
        write_file(pids, "");
        BackgroundRun run(PROGRAM_e2e_stopped, {"--test-threads", "1"},
                          {"HARNESS_E2E_PIDS=" + pids, "XML_OUTPUT_FILE=" + xml,
                           "TEST_PREMATURE_EXIT_FILE=" + dir.file("premature")},
                          out);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pids_in(pids).size() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(pids_in(pids).size(), 2U) << "the hanging test never started";
        run.signal(signal_number);
        EXPECT_EQ(run.wait_status(), 101);

        const std::string reason = std::string("the run was stopped by signal ") +
                                   std::to_string(signal_number) + " (" +
                                   ::strsignal(signal_number) + ")";
        EXPECT_EQ(
            mask_variable_parts(read_file(out)),
            "\nrunning 4 tests\n"
            "test a::passes ... ok\n"
            "test b::hangs_with_a_child ... FAILED\n"
            "\nfailures:\n\n"
            "---- b::hangs_with_a_child stdout ----\n"
            "printed before the stop\n"
            "note: unfinished: " +
                reason +
                "\n"
                "\n\nfailures:\n    b::hangs_with_a_child\n"
                "\n2 tests not run: " +
                reason +
                "\n"
                "\ntest result: FAILED. 1 passed; 1 failed; 0 ignored; 0 measured; 0 filtered "
                "out; finished in <elapsed>\n\n");
        const std::string document = without_times(read_file(xml));
        EXPECT_NE(document.find("<testcase classname=\"b\" name=\"hangs_with_a_child\" "
                                "time=\"<elapsed>\"><failure type=\"interrupted\" "
                                "message=\"unfinished: " +
                                reason + "\"/>"),
                  std::string::npos)
            << document;
        for (const char* later : {"c", "d"}) {
            EXPECT_NE(document.find(std::string("<testcase classname=\"") + later +
                                    "\" name=\"never_starts\" time=\"<elapsed>\"><skipped "
                                    "message=\"not run: " +
                                    reason + "\"/></testcase>"),
                      std::string::npos)
                << document;
        }
        if (have_program("xmllint")) {
            const std::string schema =
                std::string(HARNESS_SOURCE_DIR) + "/tests/e2e/schemas/junit-10.xsd";
            EXPECT_EQ(
                std::system(
                    ("xmllint --noout --schema " + schema + " " + xml + " 2>/dev/null").c_str()),
                0);
        }
        for (const pid_t pid : pids_in(pids)) {
            EXPECT_EQ(::kill(pid, 0), -1) << "process " << pid << " survived the run";
        }
    }
}

}  // namespace
