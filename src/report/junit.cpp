#include "report/junit.hpp"

#include "base/fill.hpp"
#include "base/number_text.hpp"

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kSuitesOpen = "<testsuites>";
constexpr std::string_view kSuiteOpen =
    "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"{}\" tests=\"{}\" "
    "skipped=\"{}\" >";
constexpr std::string_view kSystemOut = "<system-out/>";
constexpr std::string_view kSystemErr = "<system-err/>";
constexpr std::string_view kSuiteClose = "</testsuite>";
constexpr std::string_view kSuitesClose = "</testsuites>";

}  // namespace

// The document carries neither the count (it comes with the suite) nor the seed.
auto JunitWriter::begin_run(std::uint64_t, std::optional<std::uint64_t>)
    -> std::expected<void, IoError> {
    return destination_->write_all(kDeclaration);
}

auto JunitWriter::end_run(const RunTally& tally) -> std::expected<bool, IoError> {
    const std::string suite =
        fill(kSuiteOpen, {decimal(tally.failed), decimal(tally.total), decimal(tally.ignored)});
    for (std::string_view piece : {kSuitesOpen, std::string_view(suite)}) {
        if (auto done = destination_->write_all(piece); !done) return std::unexpected(done.error());
    }
    // A <testcase> element per finished test would stand here; no test runs in this build.
    for (std::string_view piece :
         {kSystemOut, kSystemErr, kSuiteClose, kSuitesClose, std::string_view("\n")}) {
        if (auto done = destination_->write_all(piece); !done) return std::unexpected(done.error());
    }
    return tally.failed == 0;
}
