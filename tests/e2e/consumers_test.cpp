// The machine-readable reports, read by the programs that consume them in practice:
// JSON parsers and the JUnit schemas and parser that CI systems use.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.hpp"
#include "needs_package.hpp"
#include "temp_dir.hpp"

namespace {

const std::vector<std::string> kUnstable = {"HARNESS_UNSTABLE=1"};

// std::system returns a wait status, so only a normal exit yields the command's own exit code; a
// shell ended by a signal, or one std::system could not start, gives -1, which no check here
// accepts.
auto shell_status(const std::string& command) -> int {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Schemas are read from the source tree, so they need not be copied into the build directory.
auto schema_path(const std::string& name) -> std::string {
    return std::string(HARNESS_SOURCE_DIR) + "/tests/e2e/schemas/" + name;
}

// Debian's own interpreter, which its python3-* packages install their modules for (a
// python3 earlier on PATH may be another installation that lacks them).
const std::string kPython = "/usr/bin/python3";

// Only the fixed interpreter path counts; a python3 found elsewhere on PATH does not make these
// tests run.
auto have_python() -> bool {
    return ::access(kPython.c_str(), X_OK) == 0;
}

// The argument is pasted straight after "import", so a caller can append further statements after
// a semicolon, as the junitparser test does; stderr is discarded, so a missing module shows only
// as a non-zero status.
auto have_python_module(const std::string& module) -> bool {
    return have_python() && shell_status(kPython + " -c 'import " + module + "' 2>/dev/null") == 0;
}

// Writes three reports into dir: a plain run, a run with the largest 64-bit shuffle seed, and a
// listing. The files live only as long as dir, so callers keep the TempDir alive while reading
// them.
auto json_reports(const TempDir& dir) -> std::vector<std::string> {
    const std::vector<std::vector<std::string>> command_lines = {
        {"-Z", "unstable-options", "--format", "json"},
        {"-Z", "unstable-options", "--format", "json", "--shuffle-seed", "18446744073709551615"},
        {"-Z", "unstable-options", "--format", "json", "--list"},
    };
    std::vector<std::string> files;
    for (const auto& args : command_lines) {
        const Outcome outcome = run_harness({.args = args, .env = kUnstable});
        EXPECT_EQ(outcome.status, 0);
        // The index is taken before the push, so the names run report0.json, report1.json,
        // report2.json.
        files.push_back(dir.file("report" + std::to_string(files.size()) + ".json"));
        write_file(files.back(), outcome.out);
    }
    return files;
}

// One JUnit run written as report.xml; an EXPECT failure in this helper is charged to the calling
// test.
auto junit_report(const TempDir& dir) -> std::string {
    const Outcome outcome =
        run_harness({.args = {"-Z", "unstable-options", "--format", "junit"}, .env = kUnstable});
    EXPECT_EQ(outcome.status, 0);
    const std::string file = dir.file("report.xml");
    write_file(file, outcome.out);
    return file;
}

// Every line on its own is one JSON object.
TEST(Consumers, JsonLinesParseWithPython) {
    if (!have_python()) GTEST_SKIP() << needs_package("python3", kPython);
    const TempDir dir;
    for (const std::string& file : json_reports(dir)) {
        SCOPED_TRACE(file);
        EXPECT_EQ(shell_status(
                      kPython +
                      " -c 'import json,sys\n"
                      "for line in open(sys.argv[1]): assert isinstance(json.loads(line), dict)' " +
                      file),
                  0);
    }
}

TEST(Consumers, JsonLinesParseWithJq) {
    if (!have_program("jq")) GTEST_SKIP() << needs_package("jq", "jq");
    const TempDir dir;
    for (const std::string& file : json_reports(dir)) {
        SCOPED_TRACE(file);
        // A line that is not valid JSON makes jq exit non-zero, and with -e a file that yields no
        // object at all also fails.
        EXPECT_EQ(shell_status("jq -e -c 'objects' " + file + " >/dev/null"), 0);
    }
}

TEST(Consumers, JsonNumbersAreExactOnTheRawBytes) {
    const Outcome outcome = run_harness({.args = {"-Z", "unstable-options", "--format", "json",
                                                  "--shuffle-seed", "18446744073709551615"},
                                         .env = kUnstable});
    // Compared as raw text, so a seed rounded through a double, which cannot hold
    // 18446744073709551615 exactly, would not match. Without a newline, find gives npos and npos +
    // 1 wraps to 0, leaving an empty string that fails the comparison.
    const auto first_line = outcome.out.substr(0, outcome.out.find('\n') + 1);
    EXPECT_EQ(first_line,
              "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0, \"shuffle_seed\": "
              "18446744073709551615 }\n");
    // exec_time is a plain decimal: digits, at most one point, never an exponent.
    const auto at = outcome.out.find("\"exec_time\": ");
    ASSERT_NE(at, std::string::npos);
    // 13 is the length of the key text "\"exec_time\": ", and the value ends at the next space,
    // before the record's closing brace.
    const std::string number =
        outcome.out.substr(at + 13, outcome.out.find(' ', at + 13) - at - 13);
    // npos means every character is a digit or a point, so an exponent or a sign is rejected.
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
}

TEST(Consumers, JunitDocumentValidatesAgainstJenkinsSchemas) {
    if (!have_program("xmllint")) GTEST_SKIP() << needs_package("libxml2-utils", "xmllint");
    const TempDir dir;
    const std::string file = junit_report(dir);
    for (const char* schema : {"junit-10.xsd", "junit-4.xsd"}) {
        SCOPED_TRACE(schema);
        // Stopping here keeps a missing schema file from looking like an invalid report.
        ASSERT_TRUE(std::filesystem::exists(schema_path(schema)));
        EXPECT_EQ(shell_status("xmllint --noout --schema " + schema_path(schema) + " " + file +
                               " 2>/dev/null"),
                  0);
    }
}

TEST(Consumers, JunitDocumentParsesWithJunitparser) {
    // An empty directory left where the module was would still import: ask for its parser.
    if (!have_python_module("junitparser; junitparser.JUnitXml")) {
        GTEST_SKIP() << needs_package("python3-junitparser", "the junitparser module");
    }
    const TempDir dir;
    const std::string file = junit_report(dir);
    // The assertions expect a single suite named "test" holding no tests and no failures, matching
    // a run with no tests.
    EXPECT_EQ(shell_status(kPython +
                           " -c 'import sys, junitparser\n"
                           "xml = junitparser.JUnitXml.fromfile(sys.argv[1])\n"
                           "suites = list(xml)\n"
                           "assert len(suites) == 1 and suites[0].name == \"test\"\n"
                           "assert suites[0].tests == 0 and suites[0].failures == 0' " +
                           file),
              0);
}

}  // namespace
