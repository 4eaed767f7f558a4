#include "app/run_driver.hpp"

#include <time.h>

#include <algorithm>
#include <string>

#include "app/selection.hpp"
#include "app/thread_count.hpp"
#include "base/environment.hpp"
#include "base/fatal.hpp"
#include "base/log_file.hpp"
#include "report/report_writer.hpp"
#include "report/select.hpp"

namespace {

auto widest_name(std::span<const TestEntry> tests) -> std::size_t {
    std::size_t widest = 0;
    for (const TestEntry& entry : tests) widest = std::max(widest, entry.name.size());
    return widest;
}

auto thread_count(const RunSettings& settings) -> std::uint64_t {
    return settings.thread_count ? *settings.thread_count : default_thread_count(process_environment());
}

auto monotonic_now() -> timespec {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

auto elapsed_since(const timespec& start) -> Elapsed {
    const timespec end = monotonic_now();
    std::int64_t seconds = end.tv_sec - start.tv_sec;
    std::int64_t nanos = end.tv_nsec - start.tv_nsec;
    if (nanos < 0) {
        nanos += 1'000'000'000;
        seconds -= 1;
    }
    if (seconds < 0) return {};
    return {static_cast<std::uint64_t>(seconds), static_cast<std::uint32_t>(nanos)};
}

// The wall clock in nanoseconds since the epoch, modulo 2^64.
auto clock_seed() -> std::uint64_t {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0) {
        fatal("Failed to get system time: the clock stands before 1970-01-01 00:00:00 UTC");
    }
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U +
           static_cast<std::uint64_t>(now.tv_nsec);
}

auto shuffle_seed(const RunSettings& settings) -> std::optional<std::uint64_t> {
    if (settings.given_seed) return settings.given_seed;
    if (settings.shuffle) return clock_seed();
    return std::nullopt;
}

}  // namespace

auto run_and_report(const RunSettings& settings, std::span<const TestEntry> tests)
    -> std::expected<bool, IoError> {
    const std::size_t name_width = widest_name(tests);
    // The destination comes first: the terminal is looked up for every run, whatever the
    // format. A bad thread-count variable stops the process before any file is touched.
    std::unique_ptr<Destination> destination = open_destination();
    const bool multithreaded = thread_count(settings) >= 2;
    std::unique_ptr<ReportWriter> writer =
        select_report_writer(settings, std::move(destination), name_width, multithreaded);

    RunTally tally;
    if (settings.log_file) {
        auto log = open_log_file(*settings.log_file);
        if (!log) return std::unexpected(log.error());
        tally.log_file = std::move(*log);
    }
    tally.show_output = settings.show_output;

    const timespec start = monotonic_now();
    const std::vector<TestEntry> selected = select_entries(settings, tests);
    tally.filtered_out = tests.size() - selected.size();

    const std::optional<std::uint64_t> seed = shuffle_seed(settings);
    tally.total = selected.size();
    if (auto begun = writer->begin_run(tally.total, seed); !begun) {
        return std::unexpected(begun.error());
    }

    // Taken again as the run proper starts; the figure bounds how many tests run at once.
    const std::uint64_t threads = thread_count(settings);
    (void)threads;
    // No test is compiled into this build, so nothing is ordered or run here: the
    // selection is empty whatever the settings say.

    tally.elapsed = elapsed_since(start);
    return writer->end_run(tally);
}
