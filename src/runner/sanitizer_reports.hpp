#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Reports of the sanitizer runtimes (AddressSanitizer, UndefinedBehaviorSanitizer,
// ThreadSanitizer) made in this process. UndefinedBehaviorSanitizer and ThreadSanitizer print a
// report and let the program carry on, and so does AddressSanitizer built to recover: a test
// that made one would pass. The hooks each runtime calls when it reports count the report here,
// so that the runner can fail the test that made it. In a build without sanitizers nothing calls
// them and the count stays 0.

// Counts a report, made by whatever thread; `text` ("UndefinedBehaviorSanitizer: {what}") is
// kept when it is the first since the latest mark. Called from inside a sanitizer runtime while
// it reports: takes no lock a test could hold, allocates nothing, never throws.
void note_sanitizer_report(const char* text);

// How many reports the process had made when a test started.
struct SanitizerMark {
    std::uint64_t reports = 0;
};

// The count now; the first report made from now on keeps its text for the ending.
[[nodiscard]] auto mark_sanitizer_reports() -> SanitizerMark;

// The ending of a test during which a report was made ("UndefinedBehaviorSanitizer: {what}"),
// or nothing when none was made since `mark`.
[[nodiscard]] auto sanitizer_report_since(SanitizerMark mark) -> std::optional<std::string>;
