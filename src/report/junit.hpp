#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/destination.hpp"
#include "model/tally.hpp"
#include "report/report_writer.hpp"

// The `junit` report: one XML document on one line. The pieces carry no newline until the
// last, so standard output's line buffering sends the whole document in one go.
class JunitWriter final : public ReportWriter {
public:
    explicit JunitWriter(std::unique_ptr<Destination> destination)
        : destination_(std::move(destination)) {}

    auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> override;
    auto test_started(const TestEntry&) -> std::expected<void, IoError> override { return {}; }
    auto test_warned(const TestEntry&) -> std::expected<void, IoError> override { return {}; }
    auto test_finished(const TestEntry& entry, const TestResult& result)
        -> std::expected<void, IoError> override;
    auto flush_events() -> std::expected<void, IoError> override { return {}; }
    auto end_run(const RunTally& tally) -> std::expected<bool, IoError> override;

private:
    std::unique_ptr<Destination> destination_;
    // One <testcase> element per finished test, in the order they finished; written, and
    // emptied, by end_run.
    std::vector<std::string> results_;
};
