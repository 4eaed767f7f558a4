// Programs built on the library, run as their users run them: the example suites in every
// format and mode, and small programs that each show one behaviour of the runner.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "needs_package.hpp"
#include "temp_dir.hpp"

namespace {

const std::vector<std::string> kUnstable = {"HARNESS_UNSTABLE=1"};

// In a sanitizer build the showcase's crash is caught and reported by the sanitizer runtime
// inside the test, which then exits: its failure is still its own, but its exact ending is not
// the one of an ordinary build.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
const std::string kPython = "/usr/bin/python3";

auto unstable(std::vector<std::string> args) -> std::vector<std::string> {
    args.insert(args.begin(), {"-Z", "unstable-options"});
    return args;
}

auto shell_status(const std::string& command) -> int {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The masked report, with per-test times masked too.
auto masked(const std::string& text) -> std::string {
    static const std::regex time_attribute(" time=\"[0-9.]+\"");
    return std::regex_replace(mask_variable_parts(text), time_attribute, " time=\"<elapsed>\"");
}

// The names of the "test NAME ... RESULT" lines of a pretty report, in order.
auto reported_names(const std::string& report) -> std::vector<std::string> {
    static const std::regex line("^test (\\S+) \\.\\.\\. ", std::regex::multiline);
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(report.begin(), report.end(), line);
         it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// Every report of the two example suites, run one test at a time, matches its golden file:
// the documented formats, byte for byte but for times and thread ids.
TEST(Examples, ReportsInEveryFormatMatchTheDocumentedFormats) {
    struct Row {
        const char* golden;
        const char* program;
        std::vector<std::string> args;
        int status;
    };
    const std::vector<std::string> serial = {"--test-threads", "1"};
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), serial.begin(), serial.end());
        return more;
    };
    const Row rows[] = {
        {"everyday_pretty", PROGRAM_everyday_tests, serial, 0},
        {"everyday_terse", PROGRAM_everyday_tests, with({"--quiet"}), 0},
        {"everyday_show_output", PROGRAM_everyday_tests, with({"--show-output"}), 0},
        {"everyday_json", PROGRAM_everyday_tests, unstable(with({"--format", "json"})), 0},
        {"everyday_junit", PROGRAM_everyday_tests, unstable(with({"--format", "junit"})), 0},
        {"everyday_list", PROGRAM_everyday_tests, {"--list"}, 0},
        {"everyday_list_json", PROGRAM_everyday_tests, unstable({"--list", "--format", "json"}), 0},
        {"everyday_ignored", PROGRAM_everyday_tests, with({"--ignored"}), 101},
        {"showcase_pretty", PROGRAM_failure_showcase, with({"--skip", "hangs"}), 101},
        {"showcase_terse", PROGRAM_failure_showcase, with({"--skip", "hangs", "-q"}), 101},
        {"showcase_json", PROGRAM_failure_showcase,
         unstable(with({"--skip", "hangs", "--format", "json"})), 101},
        {"showcase_junit", PROGRAM_failure_showcase,
         unstable(with({"--skip", "hangs", "--format", "junit"})), 101},
        {"showcase_fail_fast", PROGRAM_failure_showcase, unstable(with({"--fail-fast"})), 101},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.golden);
        if (kSanitized && std::string(row.program) == PROGRAM_failure_showcase) continue;
        const Outcome outcome = run_program(row.program, row.args, kUnstable);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(outcome.err, "");
        expect_golden(row.golden, "out", masked(outcome.out));
    }
}

// Run in the harness process itself, one test at a time, the reports are the same.
TEST(Examples, InProcessRunsReportTheSame) {
    for (const char* format : {"pretty", "json"}) {
        SCOPED_TRACE(format);
        const auto args = [&](bool in_process) {
            std::vector<std::string> out =
                unstable({"--format", format, "--test-threads", "1", "--show-output"});
            if (in_process) out.push_back("--force-run-in-process");
            return out;
        };
        const Outcome isolated = run_program(PROGRAM_everyday_tests, args(false), kUnstable);
        const Outcome in_process = run_program(PROGRAM_everyday_tests, args(true), kUnstable);
        EXPECT_EQ(in_process.status, 0);
        EXPECT_EQ(masked(in_process.out), masked(isolated.out));
    }
}

// In parallel every test is reported exactly once, whatever the order they finish in.
TEST(Examples, ParallelRunsReportEveryTestOnce) {
    for (const char* threads : {"2", "4", "16"}) {
        for (const bool in_process : {false, true}) {
            SCOPED_TRACE(std::string(threads) + (in_process ? " in process" : ""));
            std::vector<std::string> args =
                unstable({"--test-threads", threads, "--skip", "hangs"});
            if (in_process) args.push_back("--force-run-in-process");
            const Outcome everyday = run_program(PROGRAM_everyday_tests, args, kUnstable);
            EXPECT_EQ(everyday.status, 0);
            std::vector<std::string> names = reported_names(everyday.out);
            std::sort(names.begin(), names.end());
            const Outcome serial =
                run_program(PROGRAM_everyday_tests, {"--test-threads", "1"}, kUnstable);
            EXPECT_EQ(names, reported_names(serial.out));
            EXPECT_NE(everyday.out.find("test result: ok. 26 passed; 0 failed; 2 ignored"),
                      std::string::npos)
                << everyday.out;
            if (in_process) continue;
            // Crashes, exits and hangs of the showcase end only their own tests.
            const Outcome showcase = run_program(PROGRAM_failure_showcase, args, kUnstable);
            EXPECT_EQ(showcase.status, 101);
            EXPECT_EQ(reported_names(showcase.out).size(), 13u) << showcase.out;
            EXPECT_NE(showcase.out.find("test result: FAILED. 1 passed; 12 failed; 0 ignored; "
                                        "0 measured; 1 filtered out"),
                      std::string::npos)
                << showcase.out;
        }
    }
}

// The documented shuffle order: ascending SplitMix64(seed xor FNV-1a(name)), ties by name.
auto documented_order(std::vector<std::string> names, std::uint64_t seed)
    -> std::vector<std::string> {
    const auto key = [seed](const std::string& name) {
        std::uint64_t hash = 0xcbf29ce484222325U;
        for (const char c : name) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3U;
        }
        std::uint64_t z = seed ^ hash;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
        return z ^ (z >> 31);
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    return names;
}

TEST(Examples, ShuffleSeedGivesTheDocumentedOrder) {
    const Outcome sorted = run_program(PROGRAM_everyday_tests, {"--test-threads", "1"});
    const std::vector<std::string> names = reported_names(sorted.out);
    ASSERT_TRUE(std::is_sorted(names.begin(), names.end()));
    for (const std::uint64_t seed : {std::uint64_t{0}, std::uint64_t{7}, UINT64_MAX}) {
        SCOPED_TRACE(seed);
        const Outcome shuffled = run_program(
            PROGRAM_everyday_tests,
            unstable({"--test-threads", "1", "--shuffle-seed", std::to_string(seed)}), kUnstable);
        EXPECT_EQ(reported_names(shuffled.out), documented_order(names, seed));
    }
}

// Selection over a real registry: every option that chooses tests, by its summary line.
TEST(Examples, SelectionOptionsChooseTheTests) {
    struct Row {
        std::vector<std::string> args;
        const char* summary;
    };
    const Row rows[] = {
        {{"numbers::sum"}, "3 passed; 0 failed; 2 ignored; 0 measured; 23 filtered out"},
        {{"--exact", "numbers::sum::orders"}, "1 passed; 0 failed; 0 ignored; 0 measured; 27"},
        {{"--skip", "numbers", "--skip", "from_a"},
         "16 passed; 0 failed; 0 ignored; 0 measured; 12"},
        {{"--include-ignored", "numbers::sum::network"}, "0 passed; 1 failed; 0 ignored"},
        {unstable({"--exclude-should-panic", "numbers::sum"}), "1 passed; 0 failed; 2 ignored"},
        {{"--bench"}, "0 passed; 0 failed; 0 ignored; 2 measured; 26 filtered out"},
        {{"--bench", "--test", "numbers::bench"}, "0 passed; 0 failed; 0 ignored; 2 measured; 26"},
        {{"--test", "numbers::bench"}, "2 passed; 0 failed; 0 ignored; 0 measured; 26"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.summary);
        const Outcome outcome = run_program(PROGRAM_everyday_tests, row.args, kUnstable);
        EXPECT_NE(outcome.out.find(row.summary), std::string::npos) << outcome.out;
    }
}

// A benchmark under --bench reports a median and a spread in nanoseconds per iteration.
TEST(Examples, BenchmarksReportTheirFigures) {
    const Outcome pretty = run_program(PROGRAM_everyday_tests, {"--bench", "parse"});
    EXPECT_TRUE(std::regex_search(
        pretty.out, std::regex("\ntest numbers::bench::parse \\.\\.\\. bench: [0-9]+ ns/iter "
                               "\\(\\+/- [0-9]+\\)\n")))
        << pretty.out;
    const Outcome json = run_program(PROGRAM_everyday_tests,
                                     unstable({"--bench", "parse", "--format", "json"}), kUnstable);
    EXPECT_TRUE(std::regex_search(
        json.out, std::regex("\n\\{ \"type\": \"bench\", \"name\": \"numbers::bench::parse\", "
                             "\"median\": [0-9]+, \"deviation\": [0-9]+ \\}\n")))
        << json.out;
}

// A hang under --ensure-time: the time-limit event while it runs, then it is stopped at its
// critical limit and reported with what it printed; the other tests run on.
TEST(Examples, HangIsStoppedAtItsCriticalLimit) {
    for (const char* format : {"pretty", "json"}) {
        SCOPED_TRACE(format);
        const Outcome outcome = run_program(
            PROGRAM_failure_showcase,
            unstable({"--ensure-time", "--format", format, "showcase::hangs", "showcase::passes"}),
            {"HARNESS_UNSTABLE=1", "HARNESS_UNIT_TIME=100,400"});
        EXPECT_EQ(outcome.status, 101);
        if (std::string(format) == "pretty") {
            EXPECT_NE(outcome.out.find("test showcase::hangs has been running for over 100 ms\n"),
                      std::string::npos);
            EXPECT_NE(outcome.out.find("---- showcase::hangs stdout ----\ngoing to sleep\n"
                                       "note: stopped at its time limit of 400 ms\n"),
                      std::string::npos)
                << outcome.out;
            EXPECT_NE(outcome.out.find("1 passed; 1 failed"), std::string::npos);
        } else {
            EXPECT_NE(outcome.out.find("{ \"type\": \"test\", \"event\": \"timeout\", \"name\": "
                                       "\"showcase::hangs\" }\n"),
                      std::string::npos);
            EXPECT_TRUE(std::regex_search(
                outcome.out,
                std::regex(
                    "\\{ \"type\": \"test\", \"name\": \"showcase::hangs\", \"event\": "
                    "\"failed\", \"exec_time\": [0-9.]+, \"stdout\": \"going to sleep\\\\n\", "
                    "\"message\": \"stopped at its time limit of 400 ms\" \\}\n")))
                << outcome.out;
        }
    }
}

// The time class is the program's: built as integration tests, the integration limits apply.
TEST(Programs, TimeLimitsFollowTheProgramsTimeClass) {
    const std::vector<std::string> env = {"HARNESS_UNSTABLE=1", "HARNESS_UNIT_TIME=1,2",
                                          "HARNESS_INTEGRATION_TIME=100,150"};
    const Outcome outcome =
        run_program(PROGRAM_e2e_integration_time, unstable({"--ensure-time"}), env);
    EXPECT_EQ(outcome.status, 101);
    EXPECT_NE(outcome.out.find("note: stopped at its time limit of 150 ms"), std::string::npos)
        << outcome.out;
    const Outcome reported =
        run_program(PROGRAM_e2e_integration_time, unstable({"--report-time"}), env);
    EXPECT_EQ(reported.status, 0);
    EXPECT_TRUE(std::regex_search(
        reported.out, std::regex("test slow::sleeps_300_ms \\.\\.\\. ok <0\\.[0-9]{3}s>")))
        << reported.out;
    // In process too, the warning comes while the test runs, before its result.
    const Outcome in_process = run_program(
        PROGRAM_e2e_integration_time, unstable({"--report-time", "--force-run-in-process"}),
        {"HARNESS_UNSTABLE=1", "HARNESS_INTEGRATION_TIME=100,1000"});
    EXPECT_EQ(in_process.status, 0);
    EXPECT_NE(in_process.out.find("test slow::sleeps_300_ms has been running for over 100 ms\n"
                                  "test slow::sleeps_300_ms ... ok <0."),
              std::string::npos)
        << in_process.out;
}

TEST(Examples, LogFileHasALinePerTest) {
    const TempDir dir;
    const std::string log = dir.file("log");
    const Outcome run = run_program(PROGRAM_everyday_tests,
                                    {"--test-threads", "1", "--logfile", log, "numbers::sum"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(log),
              "ok numbers::sum::fails_on_purpose\nignored numbers::sum::huge_input\n"
              "ignored numbers::sum::network_sum\nok numbers::sum::orders\n"
              "ok numbers::sum::rejects_words\n");
    const Outcome listed =
        run_program(PROGRAM_everyday_tests, {"--list", "--logfile", log, "numbers::bench"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(read_file(log), "numbers::bench::parse: benchmark\nnumbers::bench::sum: benchmark\n");
}

// The JSON lines of a run whose tests print bytes no JSON string holds as they are: every line
// parses, and decoding the output gives back the exact bytes the tests wrote.
TEST(Consumers, JsonOutputDecodesToTheBytesTheTestsWrote) {
    if (::access(kPython.c_str(), X_OK) != 0) GTEST_SKIP() << needs_package("python3", kPython);
    const TempDir dir;
    const Outcome passing = run_program(PROGRAM_everyday_tests,
                                        unstable({"--format", "json", "--show-output"}), kUnstable);
    const Outcome failing = run_program(
        PROGRAM_failure_showcase, unstable({"--format", "json", "--skip", "hangs"}), kUnstable);
    write_file(dir.file("passing.json"), passing.out);
    write_file(dir.file("failing.json"), failing.out);
    const std::string script =
        "import json, sys\n"
        "def outputs(path):\n"
        "    found = {}\n"
        "    for line in open(path, encoding='utf-8'):\n"
        "        record = json.loads(line)\n"
        "        if 'stdout' in record:\n"
        "            found[record['name']] = record['stdout'].encode('utf-8', 'surrogateescape')\n"
        "    return found\n"
        "passing = outputs(sys.argv[1])\n"
        "assert passing['output::invalid_utf8'] == b'bytes that are not UTF-8: \\xff\\xfe, and a "
        "NUL: \\x00\\n', passing['output::invalid_utf8']\n"
        "assert passing['output::printf_and_cout'] == b'printed with printf\\nprinted with "
        "std::cout\\nprinted on stderr\\n'\n"
        "failing = outputs(sys.argv[2])\n"
        "expected = b'not UTF-8: \\xff\\xfe; markup: <a href=\"x\">]]></a> & \\x01\\x1b[31m\\n'\n"
        "assert failing['showcase::prints_invalid_utf8'].startswith(expected), "
        "failing['showcase::prints_invalid_utf8']\n";
    write_file(dir.file("check.py"), script);
    EXPECT_EQ(shell_status(kPython + " " + dir.file("check.py") + " " + dir.file("passing.json") +
                           " " + dir.file("failing.json")),
              0);
    if (have_program("jq")) {
        EXPECT_EQ(shell_status("jq -e -c 'objects' " + dir.file("passing.json") + " " +
                               dir.file("failing.json") + " >/dev/null"),
                  0);
    }
}

// The JUnit document of a run with every kind of ending validates against both schemas, and
// junitparser reads each test's result, time and output; undoing the documented escapes
// gives back the exact bytes.
TEST(Consumers, JunitDocumentOfFailuresReadsCorrectly) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer runtime reports the showcase's crash itself";
    if (!have_program("xmllint")) GTEST_SKIP() << needs_package("libxml2-utils", "xmllint");
    const TempDir dir;
    const Outcome outcome = run_program(
        PROGRAM_failure_showcase, unstable({"--format", "junit", "--skip", "hangs"}), kUnstable);
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1);
    const std::string file = dir.file("report.xml");
    write_file(file, outcome.out);
    for (const char* schema : {"junit-10.xsd", "junit-4.xsd"}) {
        SCOPED_TRACE(schema);
        EXPECT_EQ(shell_status("xmllint --noout --schema " + std::string(HARNESS_SOURCE_DIR) +
                               "/tests/e2e/schemas/" + schema + " " + file + " 2>/dev/null"),
                  0);
    }
    if (shell_status(kPython + " -c 'import junitparser; junitparser.JUnitXml' 2>/dev/null") != 0) {
        GTEST_SKIP() << needs_package("python3-junitparser", "the junitparser module");
    }
    const std::string script =
        "import re, sys, junitparser\n"
        "def unescape(text):\n"
        "    out = bytearray()\n"
        "    for part in re.split(r'(\\\\\\\\|\\\\x[0-9A-F]{2})', text):\n"
        "        if part == '\\\\\\\\': out += b'\\\\'\n"
        "        elif re.fullmatch(r'\\\\x[0-9A-F]{2}', part): out.append(int(part[2:], 16))\n"
        "        else: out += part.encode('utf-8')\n"
        "    return bytes(out)\n"
        "suite = list(junitparser.JUnitXml.fromfile(sys.argv[1]))[0]\n"
        "cases = {case.classname + '::' + case.name: case for case in suite}\n"
        "assert len(cases) == 13, sorted(cases)\n"
        "assert cases['showcase::passes'].is_passed\n"
        "for name, case in cases.items():\n"
        "    assert case.time >= 0\n"
        "    if name != 'showcase::passes':\n"
        "        assert not case.is_passed and isinstance(case.result[0], junitparser.Failure), "
        "name\n"
        "assert cases['showcase::segfaults'].result[0].message == 'killed by signal 11 "
        "(Segmentation fault)'\n"
        "assert cases['showcase::segfaults'].result[0].type == 'signal'\n"
        "assert cases['showcase::exits'].result[0].message == 'exited with status 3'\n"
        "assert cases['showcase::throws'].result[0].type == 'exception'\n"
        "assert cases['showcase::check_fails'].system_out.startswith('about to compare\\n')\n"
        "expected = b'not UTF-8: \\xff\\xfe; markup: <a href=\"x\">]]></a> & \\x01\\x1b[31m\\n'\n"
        "assert unescape(cases['showcase::prints_invalid_utf8'].system_out).startswith(expected)\n";
    write_file(dir.file("check.py"), script);
    EXPECT_EQ(shell_status(kPython + " " + dir.file("check.py") + " " + file), 0);
}

TEST(Programs, DuplicateNamesAreRefusedAfterTheHelpDecision) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--list"},
          std::vector<std::string>{"once"}}) {
        const Outcome outcome = run_program(PROGRAM_e2e_duplicate_names, args);
        EXPECT_EQ(outcome.status, 101);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err,
                  "error: two tests are named \"twice::named\": "
                  "tests/e2e/programs/duplicate_names.cpp:4 and "
                  "tests/e2e/programs/duplicate_names.cpp:5\n");
    }
    EXPECT_EQ(run_program(PROGRAM_e2e_duplicate_names, {"--help"}).status, 0);
}

// A test that writes 64 MiB keeps its first and last 128 KiB, and the report counts exactly
// the bytes it dropped: all it wrote, its failure report included, less what it kept. In
// process, the test writes far more than the pipe holds, so the run's loop drains it too.
TEST(Programs, FloodingOutputIsBoundedAndCounted) {
    const std::uint64_t written = 64ull * 1024 * 1024 + 14;
    const std::uint64_t kept = 256 * 1024;
    for (const bool in_process : {false, true}) {
        std::vector<std::string> args = unstable({"--show-output", "--test-threads", "1"});
        if (in_process) args.push_back("--force-run-in-process");
        const Outcome outcome = run_program(PROGRAM_e2e_flood, args, kUnstable);
        EXPECT_EQ(outcome.status, 101);
        for (const std::string name : {"flood::fails_after_64_mib", "flood::passes_after_64_mib"}) {
            SCOPED_TRACE(name + (in_process ? " in process" : ""));
            const std::string heading = "---- " + name + " stdout ----\n";
            const auto start = outcome.out.find(heading);
            ASSERT_NE(start, std::string::npos);
            const auto dropped_note = outcome.out.find(" bytes of output dropped\n", start);
            ASSERT_NE(dropped_note, std::string::npos);
            const auto end = outcome.out.rfind("note: ", dropped_note);
            const std::string output =
                outcome.out.substr(start + heading.size(), end - start - heading.size());
            EXPECT_EQ(output.size(), kept);
            // What follows the last line is the failure report, which was captured too.
            const auto last = output.rfind("the last line\n");
            ASSERT_NE(last, std::string::npos);
            const std::uint64_t report = output.size() - last - 14;
            EXPECT_EQ(report != 0, name == "flood::fails_after_64_mib");
            const std::string note =
                "note: " + std::to_string(written + report - kept) + " bytes of output dropped\n";
            EXPECT_EQ(outcome.out.compare(end, note.size(), note), 0)
                << outcome.out.substr(end, 80);
        }
    }
}

// Processes a test leaves behind are killed when it ends: what they print later reaches no
// test, and none of them outlives the run.
TEST(Programs, ProcessesLeftBehindAreKilled) {
    const TempDir dir;
    const std::string pids = dir.file("pids");
    for (const bool in_one_worker : {true, false}) {
        SCOPED_TRACE(in_one_worker);
        write_file(pids, "");
        const Outcome outcome =
            run_program(PROGRAM_e2e_lingering, {"--test-threads", in_one_worker ? "1" : "2"},
                        {"HARNESS_E2E_PIDS=" + pids});
        EXPECT_EQ(outcome.status, 101);
        EXPECT_EQ(outcome.out.find("printed after"), std::string::npos) << outcome.out;
        std::istringstream lines(read_file(pids));
        int count = 0;
        for (pid_t pid = 0; lines >> pid; ++count) {
            EXPECT_EQ(::kill(pid, 0), -1) << "process " << pid << " survived the run";
            EXPECT_EQ(errno, ESRCH);
        }
        EXPECT_EQ(count, 2);
    }
}

// Tests in a static library vanish unless it is linked whole; harness_link_whole keeps them.
TEST(Programs, StaticLibraryLinkedWholeKeepsItsTests) {
    const Outcome outcome = run_program(PROGRAM_e2e_whole_library, {"--list"});
    EXPECT_EQ(outcome.out, "library::kept_by_a_whole_link: test\n\n1 test, 0 benchmarks\n");
}

}  // namespace
