#include "app/run_driver.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/report_output.hpp"
#include "app/thread_count.hpp"
#include "base/fatal.hpp"
#include "base/number_text.hpp"
#include "base/output.hpp"
#include "base/print.hpp"
#include "base/variable_names.hpp"
#include "model/selection.hpp"
#include "model/shuffle.hpp"
#include "model/tally.hpp"
#include "report/junit.hpp"
#include "report/select.hpp"
#include "report/tee.hpp"
#include "runner/execute.hpp"
#include "runner/hooks.hpp"
#include "runner/stop_request.hpp"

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

auto backtrace_setting(const Platform& platform) -> Backtrace {
    const auto value = platform.environment().text(kBacktraceVariable);
    if (!value || *value == "0") return Backtrace::none;
    return *value == "full" ? Backtrace::full_trace : Backtrace::short_trace;
}

// The one owner of the run's state while tests run: it hears every event of the runner, counts
// it in the tally, writes the log line and hands it to the writer.
class RunLoop final : public RunObserver {
public:
    RunLoop(ReportWriter& writer, RunTally& tally) : writer_(writer), tally_(tally) {}

    void set_order(std::span<const TestEntry* const> order) { order_ = order; }

    auto started(std::size_t index) -> std::expected<void, IoError> override {
        return writer_.test_started(*order_[index]);
    }
    auto warned(std::size_t index) -> std::expected<void, IoError> override {
        return writer_.test_warned(*order_[index]);
    }
    auto finished(TestResult result) -> std::expected<void, IoError> override {
        const TestEntry& entry = *order_[result.index];
        std::string_view log_word;
        switch (result.outcome) {
            case Outcome::ok:
                ++tally_.passed;
                log_word = "ok";
                if (tally_.show_output) {
                    tally_.successes.push_back(
                        {entry.name, result.output, result.dropped, Ending::none, {}});
                }
                break;
            case Outcome::failed:
                ++tally_.failed;
                log_word = "failed";
                tally_.failures.push_back(
                    {entry.name, result.output, result.dropped, result.ending, result.message});
                break;
            case Outcome::ignored:
                ++tally_.ignored;
                log_word = "ignored";
                break;
            case Outcome::measured:
                ++tally_.measured;
                log_word = "bench";
                break;
            case Outcome::not_run:
                ++tally_.not_run;
                break;
        }
        if (!log_word.empty() && tally_.log_file.get() >= 0) {
            std::string line(log_word);
            line.append(" ").append(entry.name).append("\n");
            if (auto done = write_all_fd(tally_.log_file.get(), line); !done) return done;
        }
        return writer_.test_finished(entry, result);
    }
    auto settled() -> std::expected<void, IoError> override { return writer_.flush_events(); }

private:
    ReportWriter& writer_;
    RunTally& tally_;
    std::span<const TestEntry* const> order_;
};

auto hook_error(std::string_view what, const HookFailure& failure) -> std::string {
    return "error: the run's " + std::string(what) + " at " + failure.hook->file + ":" +
           decimal(failure.hook->line) + " failed: " + failure.message + "\n";
}

// The run's tear-downs, run once: by `run` on the way to the summary, or else on whatever way
// out comes first (a failed write, a fatal error), so that what the set-ups made is released.
class TearDown {
public:
    TearDown(std::span<const harness::detail::Hook* const> hooks, Backtrace backtrace)
        : hooks_(hooks), backtrace_(backtrace) {}
    ~TearDown() { (void)run(); }
    TearDown(const TearDown&) = delete;
    auto operator=(const TearDown&) -> TearDown& = delete;

    auto run() -> std::optional<HookFailure> {
        const auto hooks = std::exchange(hooks_, {});
        return run_hooks(hooks, "tear-down", backtrace_, AfterFailure::go_on);
    }

private:
    std::span<const harness::detail::Hook* const> hooks_;
    Backtrace backtrace_;
};

// Reports every entry of `entries` as never run, for `why` when it is not --fail-fast.
auto report_not_run(RunLoop& loop, std::span<const TestEntry* const> entries,
                    std::string_view why = {}) -> std::expected<void, IoError> {
    loop.set_order(entries);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TestResult result;
        result.index = i;
        result.outcome = Outcome::not_run;
        result.message = why;
        if (auto done = loop.finished(std::move(result)); !done) return done;
    }
    return loop.settled();
}

auto create_file(std::string_view path) -> std::expected<UniqueFd, IoError> {
    return open_file(std::string(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

// The files a build system's test runner asked for, made as the run starts: the shard status
// file (the shard variables were understood), the premature-exit file (removed by the end of
// the run, so one left behind says the process ended inside a test), and the JUnit document,
// a second report beside the one on standard output.
auto start_protocol_files(const TestProtocol& protocol, std::unique_ptr<ReportWriter>& writer)
    -> std::expected<void, IoError> {
    if (protocol.shard_status_file) {
        if (auto made = create_file(*protocol.shard_status_file); !made) {
            return std::unexpected(made.error());
        }
    }
    if (protocol.premature_exit_file) {
        if (auto made = create_file(*protocol.premature_exit_file); !made) {
            return std::unexpected(made.error());
        }
    }
    if (protocol.xml_output_file) {
        auto file = create_file(*protocol.xml_output_file);
        if (!file) return std::unexpected(file.error());
        writer = std::make_unique<TeeWriter>(
            std::move(writer),
            std::make_unique<JunitWriter>(std::make_unique<FileDestination>(std::move(*file))));
    }
    return {};
}

// Removes the premature-exit file on every way out of a run that the harness itself ends.
class PrematureExitFile {
public:
    explicit PrematureExitFile(const TestProtocol& protocol)
        : path_(protocol.premature_exit_file) {}
    PrematureExitFile(const PrematureExitFile&) = delete;
    auto operator=(const PrematureExitFile&) -> PrematureExitFile& = delete;
    ~PrematureExitFile() {
        if (path_) ::unlink(std::string(*path_).c_str());
    }

private:
    std::optional<std::string_view> path_;
};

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
    const PrematureExitFile premature_exit_file(settings.protocol);
    if (auto started = start_protocol_files(settings.protocol, writer); !started) {
        return std::unexpected(started.error());
    }

    const timespec start = platform.monotonic_now();
    // Pointers into the registry: the run copies no entry, and neither do its workers.
    std::vector<const TestEntry*> selected = selected_entries(settings, tests);
    if (settings.protocol.shard) selected = shard_of(selected, *settings.protocol.shard);
    tally.filtered_out = tests.size() - selected.size();

    const std::optional<std::uint64_t> seed = shuffle_seed(settings, platform);
    tally.total = selected.size();

    // The run's own set-up, once, before the first test and so before any worker exists;
    // only when a test will run, so that a run of ignored tests alone sets up nothing. A
    // failed set-up runs no test: the run fails before its report begins.
    const bool run_ignored = settings.ignored_selection != IgnoredSelection::not_ignored;
    const bool tests_run = std::any_of(selected.begin(), selected.end(), [&](const auto* entry) {
        return !entry->ignored || run_ignored;
    });
    const auto hooks = tests_run ? linked_hooks() : std::span<const harness::detail::Hook* const>();
    const Backtrace hook_backtrace = hooks.empty() ? Backtrace::none : backtrace_setting(platform);
    const std::vector<const harness::detail::Hook*> tear_downs =
        hooks_at(hooks, harness::detail::HookPoint::tear_down);
    TearDown tear_down(tear_downs, hook_backtrace);
    if (const std::vector<const harness::detail::Hook*> set_ups =
            hooks_at(hooks, harness::detail::HookPoint::set_up);
        !set_ups.empty()) {
        if (const auto failed = run_hooks(set_ups, "set-up", hook_backtrace, AfterFailure::stop)) {
            // What the set-ups before it made is still released.
            (void)tear_down.run();
            print_stderr(hook_error("set-up", *failed));
            return false;
        }
    }

    if (auto begun = writer->begin_run(tally.total, seed); !begun) {
        return std::unexpected(begun.error());
    }

    // Taken again as the run proper starts: it bounds how many tests run at once.
    ExecutionPlan plan;
    plan.threads = thread_count(settings, platform);
    plan.isolation = settings.force_in_process ? Isolation::threads : Isolation::processes;
    plan.capture = settings.capture_off ? Capture::off : Capture::on;
    plan.keep_passed_output = settings.show_output;
    plan.fail_fast = settings.fail_fast;
    plan.limits = settings.time_limits;
    std::vector<const TestEntry*> benchmarks;
    plan.run_ignored = settings.ignored_selection != IgnoredSelection::not_ignored;
    for (const TestEntry* entry : selected) {
        const bool measured = entry->kind == EntryKind::benchmark && settings.select_benchmarks;
        (measured ? benchmarks : plan.entries).push_back(entry);
    }
    // Read only when a test will run: a run without tests reads no more of the environment
    // than it always did.
    if (!selected.empty()) plan.backtrace = backtrace_setting(platform);
    if (seed) shuffle_by_seed(plan.entries, *seed);

    RunLoop loop(*writer, tally);
    loop.set_order(plan.entries);
    // SIGTERM and SIGINT stop a run of worker processes, which the harness can end; tests
    // running as its own threads cannot be ended, and the signals keep their default there.
    if (!selected.empty() && plan.isolation == Isolation::processes) install_stop_handlers();
    // A run with nothing to run does not reach into the runner at all.
    if (!plan.entries.empty()) {
        if (auto done = execute(plan, loop); !done) return std::unexpected(done.error());
    }
    if (const int signal_number = stop_signal(); signal_number != 0 && !selected.empty()) {
        tally.stop_reason = stop_reason(signal_number);
    }
    if (!benchmarks.empty()) {
        // The benchmarks, after the tests, one at a time; none after a failure under
        // --fail-fast, nor once the run was stopped.
        if (!tally.stop_reason.empty()) {
            if (auto done = report_not_run(loop, benchmarks, "not run: " + tally.stop_reason);
                !done) {
                return std::unexpected(done.error());
            }
        } else if (settings.fail_fast && tally.failed != 0) {
            if (auto done = report_not_run(loop, benchmarks); !done) {
                return std::unexpected(done.error());
            }
        } else {
            plan.entries = std::move(benchmarks);
            plan.measure = true;
            plan.threads = 1;
            loop.set_order(plan.entries);
            if (auto done = execute(plan, loop); !done) return std::unexpected(done.error());
            if (const int signal_number = stop_signal(); signal_number != 0) {
                tally.stop_reason = stop_reason(signal_number);
            }
        }
    }

    const auto torn_down = tear_down.run();
    tally.elapsed = elapsed_between(start, platform.monotonic_now());
    auto ended = writer->end_run(tally);
    // A run whose tear-down failed has not succeeded, whatever its tests did.
    if (ended && torn_down) {
        print_stderr(hook_error("tear-down", *torn_down));
        return false;
    }
    return ended;
}
