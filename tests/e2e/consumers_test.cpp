// The machine-readable reports, read by the programs that consume them in practice:
// JSON parsers and the JUnit schemas and parser that CI systems use.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.hpp"

namespace {

const std::vector<std::string> kUnstable = {"HARNESS_UNSTABLE=1"};

auto shell_status(const std::string& command) -> int {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

auto schema_path(const std::string& name) -> std::string {
    return std::string(HARNESS_SOURCE_DIR) + "/../shared/schemas/" + name;
}

TEST(Consumers, JsonLinesParseWithPythonAndJq) {
    const bool have_jq = have_program("jq");
    TempDir dir;
    const std::vector<std::vector<std::string>> command_lines = {
        {"-Z", "unstable-options", "--format", "json"},
        {"-Z", "unstable-options", "--format", "json", "--shuffle-seed", "18446744073709551615"},
        {"-Z", "unstable-options", "--format", "json", "--list"},
    };
    for (const auto& args : command_lines) {
        SCOPED_TRACE(args.back());
        const Outcome outcome = run_harness({.args = args, .env = kUnstable});
        ASSERT_EQ(outcome.status, 0);
        const std::string file = dir.file("report.json");
        write_file(file, outcome.out);
        // Every line on its own is one JSON object.
        EXPECT_EQ(shell_status("/usr/bin/python3 -c 'import json,sys\n"
                               "for line in open(sys.argv[1]): assert isinstance(json.loads(line), dict)' " +
                               file),
                  0);
        if (have_jq) {
            EXPECT_EQ(shell_status("jq -e -c 'objects' " + file + " >/dev/null"), 0);
        }
    }
    if (!have_jq) GTEST_SKIP() << "jq is not installed";
}

TEST(Consumers, JsonNumbersAreExactOnTheRawBytes) {
    const Outcome outcome = run_harness(
        {.args = {"-Z", "unstable-options", "--format", "json", "--shuffle-seed", "18446744073709551615"},
         .env = kUnstable});
    const auto first_line = outcome.out.substr(0, outcome.out.find('\n') + 1);
    EXPECT_EQ(first_line,
              "{ \"type\": \"suite\", \"event\": \"started\", \"test_count\": 0, \"shuffle_seed\": "
              "18446744073709551615 }\n");
    // exec_time is a plain decimal: digits, at most one point, never an exponent.
    const auto at = outcome.out.find("\"exec_time\": ");
    ASSERT_NE(at, std::string::npos);
    const std::string number = outcome.out.substr(at + 13, outcome.out.find(' ', at + 13) - at - 13);
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
}

TEST(Consumers, JunitDocumentValidatesAgainstJenkinsSchemasAndParses) {
    TempDir dir;
    const Outcome outcome =
        run_harness({.args = {"-Z", "unstable-options", "--format", "junit"}, .env = kUnstable});
    ASSERT_EQ(outcome.status, 0);
    const std::string file = dir.file("report.xml");
    write_file(file, outcome.out);

    bool skipped_any = false;
    if (have_program("xmllint")) {
        for (const char* schema : {"junit-10.xsd", "junit-4.xsd"}) {
            SCOPED_TRACE(schema);
            if (!std::filesystem::exists(schema_path(schema))) {
                skipped_any = true;
                continue;
            }
            EXPECT_EQ(shell_status("xmllint --noout --schema " + schema_path(schema) + " " + file +
                                   " 2>/dev/null"),
                      0);
        }
    } else {
        skipped_any = true;
    }
    if (shell_status("/usr/bin/python3 -c 'import junitparser' 2>/dev/null") == 0) {
        EXPECT_EQ(shell_status("/usr/bin/python3 -c 'import sys, junitparser\n"
                               "xml = junitparser.JUnitXml.fromfile(sys.argv[1])\n"
                               "suites = list(xml)\n"
                               "assert len(suites) == 1 and suites[0].name == \"test\"\n"
                               "assert suites[0].tests == 0 and suites[0].failures == 0' " + file),
                  0);
    } else {
        skipped_any = true;
    }
    if (skipped_any) GTEST_SKIP() << "xmllint, the schemas or python3-junitparser are missing";
}

}  // namespace
