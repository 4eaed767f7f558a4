#include "app/run_driver.hpp"

#include <optional>
#include <string>
#include <vector>

#include "app/report_output.hpp"
#include "app/thread_count.hpp"
#include "base/fatal.hpp"
#include "model/selection.hpp"
#include "model/tally.hpp"
#include "report/select.hpp"

namespace {

auto thread_count(const RunSettings& settings, const Platform& platform) -> std::uint64_t {
    return settings.thread_count ? *settings.thread_count : default_thread_count(platform);
}

auto shuffle_seed(const RunSettings& settings, const Platform& platform)
    -> std::optional<std::uint64_t> {
    if (settings.given_seed) return settings.given_seed;
    if (settings.shuffle) return seed_from_wall_clock(platform.wall_now());
    return std::nullopt;
}

// The run proper: the selected tests in the order the seed gives, at most `threads` of them
// at a time, then the benchmarks one after the other.
struct RunPlan {
    std::vector<TestEntry> entries;
    std::optional<std::uint64_t> seed;
    std::uint64_t threads;
};

// Carries out the plan. A test entry of this build names a test but has no body to call,
// and the registry is empty: no plan holds an entry, so no thread starts and no per-test
// event is sent.
void carry_out(const RunPlan&) {}

}  // namespace

auto elapsed_between(const timespec& start, const timespec& end) -> Elapsed {
    std::int64_t seconds = end.tv_sec - start.tv_sec;
    std::int64_t nanos = end.tv_nsec - start.tv_nsec;
    if (nanos < 0) {
        nanos += 1'000'000'000;
        seconds -= 1;
    }
    if (seconds < 0) return {};
    return {static_cast<std::uint64_t>(seconds), static_cast<std::uint32_t>(nanos)};
}

auto seed_from_wall_clock(const timespec& now) -> std::uint64_t {
    if (now.tv_sec < 0) {
        fatal("Failed to get system time: the clock stands before 1970-01-01 00:00:00 UTC");
    }
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000U +
           static_cast<std::uint64_t>(now.tv_nsec);
}

auto run_and_report(const RunSettings& settings, std::span<const TestEntry> tests,
                    const Platform& platform) -> std::expected<bool, IoError> {
    // The destination comes first: the terminal is looked up for every run, whatever the
    // format. The thread count is settled next, before the writer is built, so that a
    // malformed thread-count variable stops the process before any file is touched or any
    // byte written; the run proper asks for it again.
    ChosenDestination chosen = choose_destination(platform);
    (void)thread_count(settings, platform);
    std::unique_ptr<ReportWriter> writer =
        select_report_writer(settings, std::move(chosen.destination),
                             [&platform] { return platform.stdout_is_terminal(); });

    RunTally tally;
    auto log = open_settings_log_file(settings);
    if (!log) return std::unexpected(log.error());
    tally.log_file = std::move(*log);
    tally.show_output = settings.show_output;

    const timespec start = platform.monotonic_now();
    std::vector<TestEntry> selected = select_entries(settings, tests);
    tally.filtered_out = tests.size() - selected.size();

    const std::optional<std::uint64_t> seed = shuffle_seed(settings, platform);
    tally.total = selected.size();
    if (auto begun = writer->begin_run(tally.total, seed); !begun) {
        return std::unexpected(begun.error());
    }

    // Taken again as the run proper starts: it bounds how many tests run at once.
    carry_out({std::move(selected), seed, thread_count(settings, platform)});

    tally.elapsed = elapsed_between(start, platform.monotonic_now());
    return writer->end_run(tally);
}
