// Fixtures, tables of cases and programs with a main of their own, through the built programs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace {

// What a pretty report shows of one test's output: from its "---- NAME stdout ----" line to
// the next section.
auto output_section(const std::string& report, const std::string& name) -> std::string {
    const std::string header = "---- " + name + " stdout ----\n";
    const auto start = report.find(header);
    if (start == std::string::npos) return "<no section for " + name + ">";
    const auto body = start + header.size();
    auto end = report.size();
    for (const char* next : {"\n---- ", "\nsuccesses:\n", "\nfailures:\n"})
        end = std::min(end, report.find(next, body));
    return report.substr(body, end - body);
}

// Whether each part appears in `text` after the one before it.
auto in_order(const std::string& text, const std::vector<std::string>& parts) -> bool {
    std::size_t at = 0;
    for (const std::string& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        at += part.size();
    }
    return true;
}

// Each fixture is made before its test's body and destroyed after it, also when a failed check
// or an exception ended the body; the checks of the body after a failed one do not run.
TEST(Fixtures, SetUpAndTearDownRunAroundEachBodyHoweverItEnds) {
    struct Row {
        const char* test;
        std::vector<std::string> in_order;
    };
    const Row rows[] = {
        {"fixture::passes", {"set up\n", "body\n", "torn down\n"}},
        {"fixture::check_fails",
         {"set up\n", "body\n", "check failed: answer == 41", "torn down\n"}},
        {"fixture::fails_on_purpose", {"set up\n", "body\n", "on purpose\n", "torn down\n"}},
        // An exception is reported once it has left the test, after the fixture is gone.
        {"fixture::throws", {"set up\n", "body\n", "torn down\n", "thrown by the body\n"}},
    };
    for (const bool in_process : {false, true}) {
        SCOPED_TRACE(in_process ? "in process" : "isolated");
        std::vector<std::string> args = {"--test-threads", "1", "--show-output"};
        if (in_process)
            args.insert(args.end(), {"-Z", "unstable-options", "--force-run-in-process"});
        const Outcome outcome = run_program(PROGRAM_e2e_fixtures, args, {"HARNESS_UNSTABLE=1"});
        EXPECT_EQ(outcome.status, 101);
        EXPECT_NE(outcome.out.find("2 passed; 2 failed;"), std::string::npos) << outcome.out;
        for (const Row& row : rows) {
            SCOPED_TRACE(row.test);
            const std::string output = output_section(outcome.out, row.test);
            if (in_process) {
                // A failure's report is written beside the test's output, not through it:
                // only the order of what the test printed itself is certain.
                EXPECT_TRUE(in_order(output, {"set up\n", "body\n", "torn down\n"})) << output;
            } else {
                EXPECT_TRUE(in_order(output, row.in_order)) << output;
            }
            EXPECT_EQ(output.find("not reached"), std::string::npos) << output;
        }
    }
}

// Each case of a table is an entry of its own, "name::label": listed, chosen by its name and
// reported on its own, in every format.
TEST(Tables, CasesAreListedSelectedAndReportedOneByOne) {
    EXPECT_EQ(run_program(PROGRAM_everyday_tests, {"--list", "tables::"}).out,
              "tables::parse::beyond_32_bits: test\n"
              "tables::parse::negative: test\n"
              "tables::parse::zero: test\n"
              "tables::sum_refuses::empty_field: test\n"
              "tables::sum_refuses::word: test\n"
              "\n"
              "5 tests, 0 benchmarks\n");

    const Outcome exact =
        run_program(PROGRAM_everyday_tests, {"--exact", "tables::parse::negative"});
    EXPECT_EQ(exact.status, 0);
    EXPECT_NE(exact.out.find("\ntest tables::parse::negative ... ok\n"), std::string::npos);
    EXPECT_NE(exact.out.find("1 passed; 0 failed; 0 ignored; 0 measured; 27 filtered out"),
              std::string::npos)
        << exact.out;

    const Outcome skipped =
        run_program(PROGRAM_everyday_tests, {"tables::parse", "--skip", "tables::parse::zero"});
    EXPECT_NE(skipped.out.find("2 passed; 0 failed; 0 ignored; 0 measured; 26 filtered out"),
              std::string::npos)
        << skipped.out;

    // The marking of a table is each case's: both cases expect their failure.
    const Outcome json =
        run_program(PROGRAM_everyday_tests,
                    {"-Z", "unstable-options", "--format", "json", "tables::sum_refuses"},
                    {"HARNESS_UNSTABLE=1"});
    EXPECT_EQ(json.status, 0);
    for (const char* name : {"tables::sum_refuses::empty_field", "tables::sum_refuses::word"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(json.out.find("{ \"type\": \"test\", \"name\": \"" + std::string(name) +
                                "\", \"event\": \"ok\""),
                  std::string::npos)
            << json.out;
    }
}

// Two cases of one label are two tests of one name: refused before anything runs.
TEST(Tables, DuplicateLabelsAreRefused) {
    const Outcome outcome = run_program(PROGRAM_e2e_duplicate_cases, {});
    EXPECT_EQ(outcome.status, 101);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err,
              "error: two tests are named \"cases::one\": "
              "tests/e2e/programs/duplicate_cases.cpp:6 and "
              "tests/e2e/programs/duplicate_cases.cpp:6\n");
}

// The example with its own main: what main made and what the set-up made reach the tests,
// which run in workers; the hooks print on standard error, and only when tests run.
TEST(OwnMain, ExampleRunsItsTestsAfterItsOwnSetUp) {
    const Outcome run = run_program(PROGRAM_own_main, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("2 passed; 0 failed;"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "own_main: the run is set up\nown_main: the run is torn down\n");

    const Outcome list = run_program(PROGRAM_own_main, {"--list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
}

// Where the run's hooks run, in which order, and what a failing one does to the run.
TEST(OwnMain, HooksRunOnceAroundTheTestsAndTheirFailuresFailTheRun) {
    const std::string around = "main: before the run\n";
    const std::string hooks_ran =
        "first set-up\nsecond set-up\nsecond tear-down\nfirst tear-down\n";
    const std::string after_ok = "main: after the run, status 0\n";
    const std::string after_failed = "main: after the run, status 101\n";
    const std::string note =
        "note: run with `HARNESS_BACKTRACE=1` environment variable to display a backtrace\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        const char* fails;  // HOOKS_FAIL, or none
        int status;
        std::string err;
        const char* in_out;  // a line the report must hold
        StdoutKind out = StdoutKind::pipe;
    };
    const Row rows[] = {
        {"isolated",
         {"--show-output"},
         nullptr,
         0,
         around + hooks_ran + after_ok,
         "\ntest in a worker\n"},
        {"in process",
         {"--show-output", "-Z", "unstable-options", "--force-run-in-process"},
         nullptr,
         0,
         around + hooks_ran + after_ok,
         "\ntest in the harness process\n"},
        {"listing", {"--list"}, nullptr, 0, around + after_ok, "2 tests, 0 benchmarks"},
        {"help", {"--help"}, nullptr, 0, around + after_ok, "Usage:"},
        {"only ignored tests", {"hooks::ignored"}, nullptr, 0, around + after_ok, "1 ignored"},
        {"failed set-up check",
         {},
         "set-up",
         101,
         around +
             "first set-up\n\nthread 'set-up' (<tid>) panicked at "
             "tests/e2e/programs/hooks.cpp:25:5:\ncheck failed: !failing(\"set-up\")\n" +
             note +
             "second tear-down\nfirst tear-down\nerror: the run's set-up at "
             "tests/e2e/programs/hooks.cpp:22 failed: check failed: !failing(\"set-up\")\n" +
             after_failed,
         ""},
        {"set-up throws",
         {},
         "throw",
         101,
         around +
             "first set-up\nsecond set-up\n\nthread 'set-up' (<tid>) panicked at "
             "tests/e2e/programs/hooks.cpp:28:1:\nuncaught exception: no database\n" +
             note +
             "second tear-down\nfirst tear-down\nerror: the run's set-up at "
             "tests/e2e/programs/hooks.cpp:28 failed: uncaught exception: no database\n" +
             after_failed,
         ""},
        // The tests passed, and the report says so; the exit status and the error say that
        // the run as a whole did not.
        {"failed tear-down",
         {},
         "tear-down",
         101,
         around +
             "first set-up\nsecond set-up\nsecond tear-down\nfirst tear-down\n\nthread "
             "'tear-down' (<tid>) panicked at tests/e2e/programs/hooks.cpp:35:5:\n"
             "check failed: !failing(\"tear-down\")\n" +
             note +
             "error: the run's tear-down at "
             "tests/e2e/programs/hooks.cpp:33 failed: check failed: !failing(\"tear-down\")\n" +
             after_failed,
         "test result: ok."},
        // The tear-downs run on every way out once the set-ups have run.
        {"report cannot be written",
         {},
         nullptr,
         101,
         around + hooks_ran +
             "error: io error when listing tests: Os { code: 32, kind: BrokenPipe, message: "
             "\"Broken pipe\" }\n" +
             after_failed,
         "",
         StdoutKind::broken_pipe},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> env = {"HARNESS_UNSTABLE=1"};
        if (row.fails != nullptr) env.push_back(std::string("HOOKS_FAIL=") + row.fails);
        const Outcome outcome = run_program(PROGRAM_e2e_hooks, row.args, env, row.out);
        EXPECT_EQ(outcome.status, row.status);
        EXPECT_EQ(mask_variable_parts(outcome.err), row.err);
        if (*row.in_out == '\0') {
            EXPECT_EQ(outcome.out, "");
        } else {
            EXPECT_NE(outcome.out.find(row.in_out), std::string::npos) << outcome.out;
        }
    }
}

}  // namespace
