#include "runner/thread_pool.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/output.hpp"
#include "base/unique_fd.hpp"
#include "runner/capture.hpp"
#include "runner/run_one.hpp"

namespace {

// Descriptors 1 and 2 of the whole process as one pipe while the tests run. No thread of its own
// reads it: a worker drains it as its test ends, and the pool's loop drains it whenever it comes
// by, so a test that writes more than the pipe holds waits at most one nap. Output goes to the
// capture of the test that started first among those running. Every method but the constructor
// and destructor is called with the pool's lock held, except `begin`, which only publishes.
class ProcessCapture {
public:
    explicit ProcessCapture(std::size_t workers) : slots_(workers) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        read_ = UniqueFd(ends[0]);
        const UniqueFd write_end(ends[1]);
        ::fcntl(read_.get(), F_SETFL, O_NONBLOCK);
        // A larger pipe lets a test that writes much go on between the loop's visits; where
        // the system refuses the size, the default pipe only makes such a test wait longer.
        (void)::fcntl(read_.get(), F_SETPIPE_SZ, kPipeBytes);
        saved_out_ = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        saved_err_ = UniqueFd(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3));
        (void)flush_stdout();
        set_stdout_descriptor(saved_out_.get());
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        ::dup2(write_end.get(), STDOUT_FILENO);
        ::dup2(write_end.get(), STDERR_FILENO);
    }
    ~ProcessCapture() {
        if (read_.get() < 0) return;
        std::fflush(nullptr);
        ::dup2(saved_out_.get(), STDOUT_FILENO);
        ::dup2(saved_err_.get(), STDERR_FILENO);
        set_stdout_descriptor(STDOUT_FILENO);
    }
    ProcessCapture(const ProcessCapture&) = delete;
    auto operator=(const ProcessCapture&) -> ProcessCapture& = delete;

    // Worker `worker`'s test starts writing into `buffer`; `order` rises with each start.
    void begin(std::size_t worker, CaptureBuffer* buffer, std::uint64_t order) {
        slots_[worker].order.store(order, std::memory_order_relaxed);
        slots_[worker].buffer.store(buffer, std::memory_order_release);
    }
    // Whether the pipe holds anything: asked before the lock is taken, so that a test that
    // wrote nothing holds the lock only for a moment. What the test's own thread wrote is in
    // the pipe already when it asks.
    [[nodiscard]] auto holds_output() const -> bool {
        int bytes = 0;
        return read_.get() >= 0 && ::ioctl(read_.get(), FIONREAD, &bytes) == 0 && bytes > 0;
    }
    // Everything written so far is drained before the test gives up its slot (`drain`, when
    // holds_output said so).
    void end_locked(std::size_t worker, bool drain) {
        if (drain) (void)drain_locked();
        slots_[worker].buffer.store(nullptr, std::memory_order_relaxed);
    }
    // Reads what the pipe holds; returns whether there was anything.
    auto drain_locked() -> bool {
        if (read_.get() < 0) return false;
        bool any = false;
        char chunk[16384];
        for (;;) {
            const ssize_t got = ::read(read_.get(), chunk, sizeof chunk);
            if (got <= 0) return any;
            any = true;
            // Output written while no test runs has no test to go to.
            if (CaptureBuffer* first = first_running()) {
                first->append(std::string_view(chunk, static_cast<std::size_t>(got)));
            }
        }
    }

private:
    static constexpr int kPipeBytes = 1 << 20;

    struct Slot {
        std::atomic<CaptureBuffer*> buffer{nullptr};
        std::atomic<std::uint64_t> order{0};
    };

    auto first_running() -> CaptureBuffer* {
        CaptureBuffer* first = nullptr;
        std::uint64_t first_order = 0;
        for (Slot& slot : slots_) {
            CaptureBuffer* buffer = slot.buffer.load(std::memory_order_acquire);
            const std::uint64_t order = slot.order.load(std::memory_order_relaxed);
            if (buffer != nullptr && (first == nullptr || order < first_order)) {
                first = buffer, first_order = order;
            }
        }
        return first;
    }

    UniqueFd read_, saved_out_, saved_err_;
    std::vector<Slot> slots_;
};

// A failure report goes into the test's own capture, after what the test wrote before it, some
// of which may still be in the pipe.
class OwnCapture final : public ReportSink {
public:
    OwnCapture(std::mutex& mutex, ProcessCapture& capture, CaptureBuffer& buffer)
        : mutex_(mutex), capture_(capture), buffer_(buffer) {}
    void write_report(std::string_view bytes) override {
        const std::lock_guard guard(mutex_);
        (void)capture_.drain_locked();
        buffer_.append(bytes);
    }

private:
    std::mutex& mutex_;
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
        const std::size_t threads =
            std::max<std::size_t>(1, std::min<std::size_t>(plan_.threads, plan_.entries.size()));
        if (plan_.capture == Capture::on) capture_ = std::make_unique<ProcessCapture>(threads);
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back([this, t] { work(t); });
        std::expected<void, IoError> outcome;
        std::size_t reported = 0;
        std::unique_lock lock(mutex_);
        int nap_ms = kShortNapMs;
        bool found = true;
        while (reported < plan_.entries.size()) {
            if (capture_ && capture_->drain_locked()) found = true;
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
            // no test wakes it; when they finish slowly it naps longer and is woken. With
            // capture on it still comes by at least every long nap, to drain the pipe for a
            // test that writes more than it holds.
            nap_ms = found ? kShortNapMs : std::min(nap_ms * 2, kLongNapMs);
            const bool deep = nap_ms >= kLongNapMs;
            std::uint64_t wait_ns =
                deep && !capture_ ? 0 : static_cast<std::uint64_t>(nap_ms) * 1'000'000;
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
        capture_.reset();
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

    void work(std::size_t worker) {
        // Not value-initialised: zeroing 256 KiB would touch every page of a buffer most tests
        // never write to.
        auto buffer = capture_ ? std::make_unique_for_overwrite<CaptureBuffer>() : nullptr;
        std::optional<OwnCapture> own;
        if (buffer) own.emplace(mutex_, *capture_, *buffer);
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
                capture_->begin(worker, buffer.get(), index);
            }
            TestContext context;
            context.name = entry.name;
            context.backtrace = plan_.backtrace;
            if (own) context.report_to = &*own;
            set_thread_context(&context);
            const std::uint64_t start = monotonic_ns();
            const Verdict verdict = run_entry(plan_, entry, context);
            result.nanoseconds = monotonic_ns() - start;
            set_thread_context(nullptr);
            result.ran = true;
            result.outcome = verdict.outcome;
            result.ending = verdict.ending;
            result.message = verdict.message;
            result.bench = verdict.bench;
            const bool keep = verdict.outcome == Outcome::failed ||
                              (plan_.keep_passed_output && verdict.outcome == Outcome::ok);
            // One short lock for the whole end of a test, so that quick tests on several
            // threads seldom wait for each other: the pipe is read under it only when it
            // holds something. Standard output and error are unbuffered while tests run in
            // process: what the test printed is in the pipe already.
            const bool drain = buffer && capture_->holds_output();
            bool wake = false;
            {
                const std::lock_guard guard(mutex_);
                if (buffer) capture_->end_locked(worker, drain);
                if (buffer && keep) keep_output(*buffer, result);
                if (plan_.limits) active_.erase(std::find(active_.begin(), active_.end(), index));
                events_.push_back({Event::Kind::finished, index, std::move(result)});
                wake = waiting_;
            }
            if (wake) wake_.notify_one();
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
    std::unique_ptr<ProcessCapture> capture_;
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
