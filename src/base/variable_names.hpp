#pragma once

#include <string_view>

// The names of the environment variables this program reads for itself, all in one place:
// the messages, the help rows and the README quote them, so a rename here reaches every
// reader at once. The terminal description's variables (TERM, TERMINFO, ...) keep their
// conventional names where the terminfo search reads them.

// The number of test threads when `--test-threads` is absent.
inline constexpr std::string_view kThreadsVariable = "HARNESS_THREADS";
// Any value but "0" turns output capture off, as `--no-capture` does.
inline constexpr std::string_view kCaptureVariable = "HARNESS_NOCAPTURE";
// Set (to anything): `-Z unstable-options` is accepted.
inline constexpr std::string_view kUnstableVariable = "HARNESS_UNSTABLE";
// Shuffle and its seed, in unstable mode when the options are absent.
inline constexpr std::string_view kShuffleVariable = "HARNESS_SHUFFLE";
inline constexpr std::string_view kShuffleSeedVariable = "HARNESS_SHUFFLE_SEED";
// "WARN,CRITICAL" milliseconds per kind of test, for `--report-time` and `--ensure-time`.
inline constexpr std::string_view kUnitTimeVariable = "HARNESS_UNIT_TIME";
inline constexpr std::string_view kIntegrationTimeVariable = "HARNESS_INTEGRATION_TIME";
inline constexpr std::string_view kDocTimeVariable = "HARNESS_DOC_TIME";
// "1" or "full": a stack trace after a fatal error report.
inline constexpr std::string_view kBacktraceVariable = "HARNESS_BACKTRACE";

// A build system's test runner (Bazel's test protocol) speaks through these, read only by a
// program whose registry holds tests, only for a run, and only once the command line has
// been accepted.
// The shards: the run takes the tests of shard INDEX (from 0) of TOTAL.
inline constexpr std::string_view kTotalShardsVariable = "TEST_TOTAL_SHARDS";
inline constexpr std::string_view kShardIndexVariable = "TEST_SHARD_INDEX";
// A file created to say that the shard variables were understood.
inline constexpr std::string_view kShardStatusFileVariable = "TEST_SHARD_STATUS_FILE";
// Where the run's JUnit document is also written, whatever the report format.
inline constexpr std::string_view kXmlOutputFileVariable = "XML_OUTPUT_FILE";
// A name filter that stands in for the command line's filters.
inline constexpr std::string_view kTestOnlyVariable = "TESTBRIDGE_TEST_ONLY";
// A file that exists while the run does: left behind, it says the process ended early.
inline constexpr std::string_view kPrematureExitFileVariable = "TEST_PREMATURE_EXIT_FILE";
