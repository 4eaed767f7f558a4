#pragma once

#include <memory>

#include "report/report_writer.hpp"

// One run reported twice: every event goes to the first writer, then to the second. The first
// error stops the event and is handed back; the success flag is the first writer's, which
// judges the same tally.
class TeeWriter final : public ReportWriter {
public:
    TeeWriter(std::unique_ptr<ReportWriter> first, std::unique_ptr<ReportWriter> second)
        : first_(std::move(first)), second_(std::move(second)) {}

    auto begin_run(std::uint64_t test_count, std::optional<std::uint64_t> seed)
        -> std::expected<void, IoError> override {
        if (auto done = first_->begin_run(test_count, seed); !done) return done;
        return second_->begin_run(test_count, seed);
    }
    auto test_started(const TestEntry& entry) -> std::expected<void, IoError> override {
        if (auto done = first_->test_started(entry); !done) return done;
        return second_->test_started(entry);
    }
    auto test_warned(const TestEntry& entry) -> std::expected<void, IoError> override {
        if (auto done = first_->test_warned(entry); !done) return done;
        return second_->test_warned(entry);
    }
    auto test_finished(const TestEntry& entry, const TestResult& result)
        -> std::expected<void, IoError> override {
        if (auto done = first_->test_finished(entry, result); !done) return done;
        return second_->test_finished(entry, result);
    }
    auto flush_events() -> std::expected<void, IoError> override {
        if (auto done = first_->flush_events(); !done) return done;
        return second_->flush_events();
    }
    auto end_run(const RunTally& tally) -> std::expected<bool, IoError> override {
        auto success = first_->end_run(tally);
        if (!success) return success;
        if (auto second = second_->end_run(tally); !second) return second;
        return success;
    }

private:
    std::unique_ptr<ReportWriter> first_;
    std::unique_ptr<ReportWriter> second_;
};
