#!/usr/bin/env python3
"""Writes the side-by-side benchmark's test sources, the same tests for every framework.

    generate.py OUT_DIR

For each framework F, OUT_DIR/F/ receives:
  tests_0.cpp .. tests_4.cpp  2,000 trivial tests each (suiteK::testN, N from 0 to 9,999);
                              tests_0.cpp alone is the 2,000-test program and the file whose
                              compile time is measured, all five make the 10,000-entry listing
  sleep.cpp                   20 tests that each sleep 100 ms
  main.cpp                    the framework's main, where the framework needs one written out

Every test body is the same: one check of `v * 2 == n * 2`. A framework is one entry of
FRAMEWORKS: a function that writes a test file from (name, body) pairs, and the text of
main.cpp or None when the library supplies main.
"""

import sys
from pathlib import Path

TESTS_PER_FILE = 2000
FILES = 5
TESTS_PER_SUITE = 100
SLEEP_TESTS = 20


def trivial_tests(first, count):
    """(suite, test, body lines) for tests first .. first+count-1."""
    for n in range(first, first + count):
        yield (f"suite{n // TESTS_PER_SUITE}", f"test{n}", [f"int v = {n}, n = {n};"])


def sleep_tests():
    body = ["std::this_thread::sleep_for(std::chrono::milliseconds(100));", "int v = 1, n = 1;"]
    for n in range(SLEEP_TESTS):
        yield ("sleep", f"test{n}", body)


SLEEP_INCLUDES = "#include <chrono>\n#include <thread>\n"


def test_file(include, define, check, tests, needs_sleep):
    """One translation unit: the framework's header, then one test per (suite, test, body).
    `define(suite, test)` gives the opening line of a test, `check` the check macro."""
    lines = [include]
    if needs_sleep:
        lines.append(SLEEP_INCLUDES)
    for suite, test, body in tests:
        lines.append(define(suite, test) + " {")
        lines.extend("    " + line for line in body)
        lines.append(f"    {check}(v * 2 == n * 2);")
        lines.append("}")
    return "\n".join(lines) + "\n"


def gtest_tests(tests, needs_sleep=False):
    # GoogleTest names are identifiers: suiteK.testN, listed as "suiteK." then "  testN".
    return test_file("#include <gtest/gtest.h>", lambda s, t: f"TEST({s}, {t})", "EXPECT_TRUE",
                     tests, needs_sleep)


GTEST_MAIN = """#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
"""


def catch2_tests(tests, needs_sleep=False):
    # Catch2 v2 is one header; the test files include it without its main, which lives
    # in its own translation unit as the framework recommends.
    return test_file("#include <catch2/catch.hpp>", lambda s, t: f'TEST_CASE("{s}::{t}")', "CHECK",
                     tests, needs_sleep)


CATCH2_MAIN = """#define CATCH_CONFIG_MAIN
#include <catch2/catch.hpp>
"""


def doctest_tests(tests, needs_sleep=False):
    return test_file("#include <doctest/doctest.h>", lambda s, t: f'TEST_CASE("{s}::{t}")',
                     "CHECK", tests, needs_sleep)


DOCTEST_MAIN = """#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include <doctest/doctest.h>
"""


def harness_tests(tests, needs_sleep=False):
    # The library supplies main, so the harness has no main.cpp.
    return test_file("#include <harness/harness.hpp>", lambda s, t: f'HARNESS_TEST("{s}::{t}")',
                     "HARNESS_CHECK", tests, needs_sleep)


FRAMEWORKS = {
    "gtest": (gtest_tests, GTEST_MAIN),
    "catch2": (catch2_tests, CATCH2_MAIN),
    "doctest": (doctest_tests, DOCTEST_MAIN),
    "harness": (harness_tests, None),
}


def write_if_changed(path, text):
    # An unchanged file keeps its time stamp, so a second run of the benchmark rebuilds nothing.
    if path.exists() and path.read_text() == text:
        return
    path.write_text(text)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: generate.py OUT_DIR")
    out = Path(sys.argv[1])
    for name, (tests_of, main_text) in FRAMEWORKS.items():
        folder = out / name
        folder.mkdir(parents=True, exist_ok=True)
        for index in range(FILES):
            tests = trivial_tests(index * TESTS_PER_FILE, TESTS_PER_FILE)
            write_if_changed(folder / f"tests_{index}.cpp", tests_of(tests))
        write_if_changed(folder / "sleep.cpp", tests_of(sleep_tests(), needs_sleep=True))
        if main_text is not None:
            write_if_changed(folder / "main.cpp", main_text)


if __name__ == "__main__":
    main()
