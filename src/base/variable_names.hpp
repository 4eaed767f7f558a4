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
