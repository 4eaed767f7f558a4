/*
 * Builds the `junit` report as one XML document. test_finished turns each result into a <testcase>
 * element and keeps it in results_ without writing anything. begin_run writes only the XML
 * declaration. end_run then writes the suite header with the tally's counts, the stored elements
 * in finish order and the closing tags. Attribute values go through attribute(), which escapes
 * them for an XML attribute, and output text is escaped as element content.
 */
#include "report/junit.hpp"

#include "base/fill.hpp"
#include "base/number_text.hpp"
#include "report/escape.hpp"
#include "report/json.hpp"

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kSuitesOpen = "<testsuites>";
// The tally fills the three holes in order: failures, tests and skipped; id and errors are always
// 0.
constexpr std::string_view kSuiteOpen =
    "<testsuite name=\"test\" package=\"test\" id=\"0\" errors=\"0\" failures=\"{}\" tests=\"{}\" "
    "skipped=\"{}\" >";
constexpr std::string_view kSystemOut = "<system-out/>";
constexpr std::string_view kSystemErr = "<system-err/>";
constexpr std::string_view kSuiteClose = "</testsuite>";
constexpr std::string_view kSuitesClose = "</testsuites>";

constexpr std::string_view kTestcaseOpen = "<testcase classname=\"{}\" name=\"{}\" time=\"{}\"";
constexpr std::string_view kFailure = "<failure type=\"{}\" message=\"{}\"/>";
constexpr std::string_view kNotRunMessage = "not run: the run stopped at the first failure";

// Maps an ending to the failure element's type attribute; the endings listed before the break, and
// any value the switch does not name, fall through to "check".
auto failure_type(Ending ending) -> std::string_view {
    switch (ending) {
        case Ending::exception:
            return "exception";
        case Ending::signal:
        case Ending::worker_lost:
            return "signal";
        case Ending::exit:
            return "exit";
        case Ending::stopped_at_limit:
        case Ending::over_limit:
            return "timeout";
        case Ending::sanitizer:
            return "sanitizer";
        case Ending::interrupted:
            return "interrupted";
        case Ending::none:
        case Ending::check:
        case Ending::no_failure:
        case Ending::wrong_failure:
            break;
    }
    return "check";
}

auto attribute(std::string_view text) -> std::string {
    return xml_escaped(text, XmlPlace::attribute);
}

}  // namespace

auto JunitWriter::test_finished(const TestEntry& entry, const TestResult& result)
    -> std::expected<void, IoError> {
    // The last "::" splits the name: "a::b::c" gives classname "a::b" and name "c"; a name with no
    // "::" stays whole as the name, under classname "test".
    const auto split = entry.name.rfind("::");
    const std::string_view classname =
        split == std::string_view::npos ? std::string_view("test") : entry.name.substr(0, split);
    const std::string_view leaf =
        split == std::string_view::npos ? entry.name : entry.name.substr(split + 2);
    // A test that did not run reports time 0, and a benchmark reports its median instead;
    // 1'500'000'000 ns becomes Elapsed{1, 500'000'000}.
    std::uint64_t nanoseconds = result.ran ? result.nanoseconds : 0;
    if (result.outcome == Outcome::measured) nanoseconds = result.bench.median_ns;
    const Elapsed took{nanoseconds / 1'000'000'000,
                       static_cast<std::uint32_t>(nanoseconds % 1'000'000'000)};
    std::string element =
        fill(kTestcaseOpen, {attribute(classname), attribute(leaf), exec_time_text(took)});
    std::string children;
    // Ignored, not-run and failed tests get one child element; passing and measured tests get
    // none, unless they have output.
    if (result.outcome == Outcome::ignored) {
        children = result.message.empty()
                       ? std::string("<skipped/>")
                       : fill("<skipped message=\"{}\"/>", {attribute(result.message)});
    } else if (result.outcome == Outcome::not_run) {
        // The reason, when the run gives one (a stop from outside); else --fail-fast's.
        children = fill(
            "<skipped message=\"{}\"/>",
            {result.message.empty() ? std::string(kNotRunMessage) : attribute(result.message)});
    } else if (result.outcome == Outcome::failed) {
        children = fill(kFailure, {failure_type(result.ending), attribute(result.message)});
    }
    if (!result.output.empty()) {
        children.append("<system-out>")
            .append(xml_escaped(result.output, XmlPlace::text))
            .append("</system-out>");
    }
    // With no children the element closes itself, as <testcase .../>.
    if (children.empty()) {
        element.append("/>");
    } else {
        element.append(">").append(children).append("</testcase>");
    }
    results_.push_back(std::move(element));
    return {};
}

// The document carries neither the count (it comes with the suite) nor the seed.
auto JunitWriter::begin_run(std::uint64_t, std::optional<std::uint64_t>)
    -> std::expected<void, IoError> {
    return destination_->write_all(kDeclaration);
}

auto JunitWriter::end_run(const RunTally& tally) -> std::expected<bool, IoError> {
    const std::string suite =
        fill(kSuiteOpen, {decimal(tally.failed), decimal(tally.total), decimal(tally.ignored)});
    // Each write ends the report at its first failure, leaving earlier pieces written; a failure
    // here leaves results_ untouched.
    for (std::string_view piece : {kSuitesOpen, std::string_view(suite)}) {
        if (auto done = destination_->write_all(piece); !done) return std::unexpected(done.error());
    }
    std::string elements;
    for (const std::string& element : results_) elements.append(element);
    results_.clear();
    if (auto done = destination_->write_all(elements); !done) return std::unexpected(done.error());
    // The newline comes last, after the closing tags, so the document stays on one line.
    for (std::string_view piece :
         {kSystemOut, kSystemErr, kSuiteClose, kSuitesClose, std::string_view("\n")}) {
        if (auto done = destination_->write_all(piece); !done) return std::unexpected(done.error());
    }
    // Success needs no failed test and no stop reason, the same rule as HumanReport::end_run.
    return tally.failed == 0 && tally.stop_reason.empty();
}
