#include "runner/thread_pool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/output.hpp"
#include "base/unique_fd.hpp"
#include "runner/capture.hpp"
#include "runner/run_one.hpp"

namespace {

// Descriptors 1 and 2 of the whole process as one pipe while the tests run, drained by a
// thread into the capture of the test that started first among those running. The report
// goes on to the descriptor that was standard output.
class ProcessCapture {
public:
    ProcessCapture() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read_ = UniqueFd(ends[0]);
        const UniqueFd write_end(ends[1]);
        ::fcntl(read_.get(), F_SETFL, O_NONBLOCK);
        saved_out_ = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        saved_err_ = UniqueFd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
        (void)flush_stdout();
        set_stdout_descriptor(saved_out_.get());
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        ::dup2(write_end.get(), STDOUT_FILENO);
        ::dup2(write_end.get(), STDERR_FILENO);
        drainer_ = std::thread([this] { drain_until_stopped(); });
    }
    ~ProcessCapture() {
        if (!drainer_.joinable()) return;
        std::fflush(nullptr);
        ::dup2(saved_out_.get(), STDOUT_FILENO);
        ::dup2(saved_err_.get(), STDERR_FILENO);
        set_stdout_descriptor(STDOUT_FILENO);
        stopping_.store(true);
        drainer_.join();
    }
    ProcessCapture(const ProcessCapture&) = delete;
    auto operator=(const ProcessCapture&) -> ProcessCapture& = delete;

    void begin(CaptureBuffer* buffer) {
        const std::lock_guard guard(mutex_);
        running_.push_back(buffer);
    }
    // Everything written so far is drained before the test leaves the list.
    void end(CaptureBuffer* buffer) {
        const std::lock_guard guard(mutex_);
        drain_locked();
        running_.erase(std::find(running_.begin(), running_.end(), buffer));
    }
    // A failure report goes to its own test, after what the pipe holds: the output the test
    // wrote before it. Under the lock, so that the drainer never appends at the same time.
    void report(CaptureBuffer* buffer, std::string_view bytes) {
        const std::lock_guard guard(mutex_);
        drain_locked();
        buffer->append(bytes);
    }

private:
    void drain_locked() {
        char chunk[16384];
        for (;;) {
            const ssize_t got = ::read(read_.get(), chunk, sizeof chunk);
            if (got <= 0) return;
            // Output written while no test runs has no test to go to.
            if (!running_.empty()) {
                running_.front()->append(std::string_view(chunk, static_cast<std::size_t>(got)));
            }
        }
    }
    void drain_until_stopped() {
        pollfd ready{read_.get(), POLLIN, 0};
        while (!stopping_.load()) {
            (void)::poll(&ready, 1, 50);
            const std::lock_guard guard(mutex_);
            drain_locked();
        }
    }

    UniqueFd read_, saved_out_, saved_err_;
    std::mutex mutex_;
    // In the order they started; a few at most, one per thread.
    std::vector<CaptureBuffer*> running_;
    std::atomic<bool> stopping_{false};
    std::thread drainer_;
};

class CapturedReports final : public ReportSink {
public:
    CapturedReports(ProcessCapture& capture, CaptureBuffer& buffer)
        : capture_(capture), buffer_(buffer) {}
    void write_report(std::string_view bytes) override { capture_.report(&buffer_, bytes); }

private:
    ProcessCapture& capture_;
    CaptureBuffer& buffer_;
};

struct Running {
    std::uint64_t start_ns = 0;
    bool warned = false;
};

class ThreadPool {
public:
    ThreadPool(const ExecutionPlan& plan, RunObserver& observer)
        : plan_(plan),
          observer_(observer),
          running_(plan.entries.size()),
          started_(plan.entries.size(), false) {}

    auto run() -> std::expected<void, IoError> {
        std::unique_ptr<ProcessCapture> capture;
        if (plan_.capture == Capture::on) capture = std::make_unique<ProcessCapture>();
        const std::size_t threads =
            std::max<std::size_t>(1, std::min<std::size_t>(plan_.threads, plan_.entries.size()));
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([this, &capture] { work(capture.get()); });
        }
        std::expected<void, IoError> outcome;
        std::size_t reported = 0;
        std::unique_lock lock(mutex_);
        int nap_ms = kShortNapMs;
        bool found = true;
        while (reported < plan_.entries.size()) {
            if (!events_.empty()) {
                std::deque<Event> batch;
                batch.swap(events_);
                lock.unlock();
                for (Event& event : batch) {
                    if (outcome) {
                        outcome = deliver(event);
                        if (!outcome) stop_.store(true);
                    }
                    if (event.kind == Event::Kind::finished) ++reported;
                }
                lock.lock();
                continue;
            }
            lock.unlock();
            if (outcome) {
                outcome = observer_.settled();
                if (!outcome) stop_.store(true);
            }
            lock.lock();
            if (!events_.empty()) continue;
            // While tests finish quickly the loop comes by every millisecond on its own and
            // no test wakes it; when they finish slowly it naps longer and is woken.
            nap_ms = found ? kShortNapMs : std::min(nap_ms * 2, kLongNapMs);
            const bool deep = nap_ms >= kLongNapMs;
            std::uint64_t wait_ns = deep ? 0 : static_cast<std::uint64_t>(nap_ms) * 1'000'000;
            if (const auto deadline = next_warning(); deadline != 0) {
                const std::uint64_t now = monotonic_ns();
                const std::uint64_t until = deadline > now ? deadline - now : 0;
                wait_ns = wait_ns == 0 ? until : std::min(wait_ns, until);
            }
            waiting_ = deep;
            if (deep && wait_ns == 0 && next_warning() == 0) {
                wake_.wait(lock);
            } else if (wait_ns != 0) {
                wake_.wait_for(lock, std::chrono::nanoseconds(wait_ns));
            }
            waiting_ = false;
            found = !events_.empty();
            warn_due();
        }
        lock.unlock();
        for (std::thread& thread : pool) thread.join();
        if (outcome) outcome = observer_.settled();
        return outcome;
    }

private:
    struct Event {
        enum class Kind { started, warned, finished } kind;
        std::size_t index = 0;
        TestResult result;
    };

    auto deliver(Event& event) -> std::expected<void, IoError> {
        switch (event.kind) {
            case Event::Kind::started:
                started_[event.index] = true;
                return observer_.started(event.index);
            case Event::Kind::warned:
                return observer_.warned(event.index);
            case Event::Kind::finished:
                if (event.result.ran && !started_[event.index]) {
                    started_[event.index] = true;
                    if (auto done = observer_.started(event.index); !done) return done;
                }
                if (event.result.outcome == Outcome::failed && plan_.fail_fast) stop_.store(true);
                return observer_.finished(std::move(event.result));
        }
        return {};
    }

    // Queues an event; the loop is woken only when it waits, so tests finishing while it is
    // busy cost it no wake each.
    void post(Event event) {
        bool wake = false;
        {
            const std::lock_guard guard(mutex_);
            events_.push_back(std::move(event));
            wake = waiting_;
        }
        if (wake) wake_.notify_one();
    }

    // Called with the lock held: the earliest warning still to give, 0 for none.
    auto next_warning() -> std::uint64_t {
        std::uint64_t due = 0;
        for (const std::size_t index : active_) {
            const auto limits = limits_for(plan_, *plan_.entries[index]);
            if (!limits || running_[index].warned) continue;
            const std::uint64_t at = running_[index].start_ns + limits->warn_ns;
            due = due == 0 ? at : std::min(due, at);
        }
        return due;
    }

    void warn_due() {
        const std::uint64_t now = monotonic_ns();
        for (const std::size_t index : active_) {
            const auto limits = limits_for(plan_, *plan_.entries[index]);
            if (!limits || running_[index].warned) continue;
            if (now >= running_[index].start_ns + limits->warn_ns) {
                running_[index].warned = true;
                events_.push_back({Event::Kind::warned, index, {}});
            }
        }
    }

    void work(ProcessCapture* capture) {
        auto buffer = capture != nullptr ? std::make_unique<CaptureBuffer>() : nullptr;
        std::optional<CapturedReports> reports;
        if (buffer) reports.emplace(*capture, *buffer);
        for (;;) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= plan_.entries.size()) return;
            const TestEntry& entry = *plan_.entries[index];
            TestResult result;
            result.index = index;
            if (stop_.load()) {
                result.outcome = Outcome::not_run;
                post({Event::Kind::finished, index, std::move(result)});
                continue;
            }
            if (entry.ignored && !plan_.run_ignored) {
                result.outcome = Outcome::ignored;
                result.message = entry.ignore_reason;
                post({Event::Kind::finished, index, std::move(result)});
                continue;
            }
            // With time limits the loop hears of each start, to give warnings on time; without,
            // a test's started event goes out just before its result, and starting costs no lock.
            if (plan_.limits) {
                bool wake = false;
                {
                    const std::lock_guard guard(mutex_);
                    running_[index].start_ns = monotonic_ns();
                    active_.push_back(index);
                    events_.push_back({Event::Kind::started, index, {}});
                    wake = waiting_;
                }
                if (wake) wake_.notify_one();
            }
            if (buffer) {
                buffer->reset();
                capture->begin(buffer.get());
            }
            TestContext context;
            context.name = entry.name;
            context.backtrace = plan_.backtrace;
            context.report_to = reports ? &*reports : nullptr;
            set_thread_context(&context);
            const std::uint64_t start = monotonic_ns();
            const Verdict verdict = run_entry(plan_, entry, context);
            result.nanoseconds = monotonic_ns() - start;
            set_thread_context(nullptr);
            // Standard output and error are unbuffered while tests run in process: what the
            // test printed is in the pipe already.
            if (buffer) capture->end(buffer.get());
            result.ran = true;
            result.outcome = verdict.outcome;
            result.ending = verdict.ending;
            result.message = verdict.message;
            result.bench = verdict.bench;
            const bool keep = verdict.outcome == Outcome::failed ||
                              (plan_.keep_passed_output && verdict.outcome == Outcome::ok);
            if (buffer && keep) keep_output(*buffer, result);
            if (plan_.limits) {
                const std::lock_guard guard(mutex_);
                active_.erase(std::find(active_.begin(), active_.end(), index));
            }
            post({Event::Kind::finished, index, std::move(result)});
        }
    }

    void keep_output(const CaptureBuffer& buffer, TestResult& result) {
        KeptOutputs::Kept kept = kept_.keep(buffer);
        result.output = std::move(kept.output);
        result.dropped = kept.dropped;
    }

    const ExecutionPlan& plan_;
    RunObserver& observer_;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> stop_{false};
    KeptOutputs kept_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // The loop waits on wake_ and wants to be woken; guarded by mutex_.
    bool waiting_ = false;
    static constexpr int kShortNapMs = 1;
    static constexpr int kLongNapMs = 16;
    std::deque<Event> events_;
    std::vector<Running> running_;
    std::vector<std::size_t> active_;
    std::vector<bool> started_;  // read and written by the loop alone
};

}  // namespace

auto run_in_threads(const ExecutionPlan& plan, RunObserver& observer)
    -> std::expected<void, IoError> {
    if (plan.entries.empty()) return {};
    ThreadPool pool(plan, observer);
    return pool.run();
}
