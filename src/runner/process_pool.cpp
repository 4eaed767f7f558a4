// Isolated runs: tests run in worker processes forked when the run starts. Workers take the
// next test from a counter in shared memory and leave its result there, so handing a test over
// costs no system call; the harness sleeps until a worker ends, writes output, a time limit
// falls due, or a worker finishes a test while the harness sleeps.
//
// Output capture: a worker's descriptors 1 and 2 are a pipe that the harness itself drains, so
// what a test wrote before it crashed is in the pipe or already with the harness, never lost
// with the worker. Bytes go to the test the worker has taken: a worker ends a test only once
// its pipe is empty, and starts the next only when the harness is not in the middle of a read,
// which it marks in shared memory.

#include "runner/process_pool.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/eintr.hpp"
#include "base/unique_fd.hpp"
#include "runner/capture.hpp"
#include "runner/children.hpp"
#include "runner/run_one.hpp"
#include "runner/sanitizer_reports.hpp"

// The coverage runtime of GCC (--coverage), when the program has it: a worker ends with _exit or
// is killed, so the counts its tests make reach the .gcda files only when it writes them itself.
// A linker takes these two from libgcov only when something refers to them by a strong
// reference (harness_coverage in CMake, or -Wl,-u,__gcov_dump,-u,__gcov_reset); without them a
// worker's counts are lost.
extern "C" void __gcov_dump() __attribute__((weak));
extern "C" void __gcov_reset() __attribute__((weak));
#include "runner/stop_request.hpp"

namespace {

constexpr std::size_t kMaxWorkers = 64;
constexpr std::size_t kArenaBytes = std::size_t{32} << 20;
constexpr std::size_t kMessageLimit = 64 * 1024;

enum SlotState : std::uint32_t { kPending = 0, kRunning = 1, kDone = 2, kNotRun = 3 };

struct Slot {
    std::atomic<std::uint32_t> state;
    std::uint8_t outcome;
    std::uint8_t ending;
    std::uint64_t start_ns;
    std::uint64_t end_ns;
    std::uint64_t message_at, message_size;
    std::uint64_t bench_median, bench_spread;
};

struct Header {
    std::atomic<std::uint32_t> next;
    std::atomic<std::uint32_t> stop;
    std::atomic<std::uint32_t> parent_asleep;
    std::atomic<std::uint64_t> published;
    std::atomic<std::uint64_t> arena_used;
};

struct WorkerArea {
    // Index + 1 of the test the worker took last, which its output belongs to; 0 before the
    // first. Whether it still runs is its slot's state.
    std::atomic<std::uint32_t> current;
    std::atomic<std::uint32_t> done;     // entries published in the worker's done list
    std::atomic<std::uint32_t> reading;  // the harness is reading the worker's pipe
};

auto align(std::size_t n) -> std::size_t {
    return (n + 63) & ~std::size_t{63};
}

// The memory every process of the run shares, laid out once before the first fork.
class Shared {
public:
    Shared(std::size_t count, std::size_t workers) : count_(count), workers_(workers) {
        header_at_ = 0;
        slots_at_ = align(sizeof(Header));
        areas_at_ = align(slots_at_ + count * sizeof(Slot));
        lists_at_ = align(areas_at_ + workers * align(sizeof(WorkerArea)));
        arena_at_ = align(lists_at_ + workers * count * sizeof(std::uint32_t));
        size_ = arena_at_ + kArenaBytes;
        void* memory = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        base_ = static_cast<char*>(memory);
        // Anonymous memory starts zeroed: every counter and slot is already in its first state.
    }
    ~Shared() { ::munmap(base_, size_); }
    Shared(const Shared&) = delete;
    auto operator=(const Shared&) -> Shared& = delete;

    auto header() -> Header& { return *reinterpret_cast<Header*>(base_ + header_at_); }
    auto slot(std::size_t i) -> Slot& { return reinterpret_cast<Slot*>(base_ + slots_at_)[i]; }
    auto area(std::size_t w) -> WorkerArea& {
        return *reinterpret_cast<WorkerArea*>(base_ + areas_at_ + w * align(sizeof(WorkerArea)));
    }
    auto list(std::size_t w) -> std::uint32_t* {
        return reinterpret_cast<std::uint32_t*>(base_ + lists_at_) + w * count_;
    }
    auto arena(std::uint64_t at) -> char* { return base_ + arena_at_ + at; }

    // Room for `size` bytes of the arena, or none when it is full.
    auto allocate(std::size_t size) -> std::optional<std::uint64_t> {
        std::uint64_t used = header().arena_used.load(std::memory_order_relaxed);
        do {
            if (used + size > kArenaBytes) return std::nullopt;
        } while (!header().arena_used.compare_exchange_weak(used, used + size));
        return used;
    }

    auto count() const -> std::size_t { return count_; }
    auto workers() const -> std::size_t { return workers_; }

private:
    std::size_t count_, workers_;
    std::size_t header_at_, slots_at_, areas_at_, lists_at_, arena_at_, size_;
    char* base_ = nullptr;
};

void keep_message(Shared& shared, std::string_view message, Slot& slot) {
    message = message.substr(0, kMessageLimit);
    slot.message_size = 0;
    if (message.empty()) return;
    if (const auto at = shared.allocate(message.size())) {
        std::memcpy(shared.arena(*at), message.data(), message.size());
        slot.message_at = *at;
        slot.message_size = message.size();
    }
}

struct WorkerSetup {
    std::size_t index = 0;
    int capture_write = -1;
    int wake = -1;
    std::vector<int> close_in_child;
};

auto coverage_linked() -> bool {
    return __gcov_dump != nullptr && __gcov_reset != nullptr;
}

// Waits until the harness has taken every byte out of the pipe.
void wait_until_drained(int pipe) {
    long pause_ns = 10'000;
    for (int unread = 0; ::ioctl(pipe, FIONREAD, &unread) == 0 && unread > 0;) {
        const timespec pause{0, pause_ns};
        ::nanosleep(&pause, nullptr);
        pause_ns = std::min(pause_ns * 2, 1'000'000L);
    }
}

[[noreturn]] void worker_main(const ExecutionPlan& plan, Shared& shared, const WorkerSetup& setup,
                              pid_t harness) {
    // A worker never outlives the harness.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != harness) ::_exit(127);
    // Its own process group, which the harness kills with it; and the parent of every process
    // its tests leave behind, so that it can end them.
    ::setpgid(0, 0);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::signal(SIGPIPE, SIG_DFL);
    for (const int fd : setup.close_in_child) ::close(fd);

    WorkerArea& area = shared.area(setup.index);
    // A descriptor of the pipe of its own, asked how much the harness has not read yet: the
    // test may replace descriptors 1 and 2.
    int pipe = -1;
    if (plan.capture == Capture::on) {
        pipe = ::fcntl(setup.capture_write, F_DUPFD_CLOEXEC, 3);
        ::dup2(setup.capture_write, STDOUT_FILENO);
        ::dup2(setup.capture_write, STDERR_FILENO);
        ::close(setup.capture_write);
    }
    // Unbuffered, so that what a test printed before it crashed is not lost in a buffer.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // The counts copied from the harness at the fork are the harness's, which it writes itself
    // when it exits: a worker writes only what its own tests count.
    const bool coverage = coverage_linked();
    if (coverage) __gcov_reset();

    Header& header = shared.header();
    std::uint32_t* done_list = shared.list(setup.index);
    const auto count = static_cast<std::uint32_t>(shared.count());
    bool ends_worker = false;
    for (;;) {
        if (header.stop.load(std::memory_order_acquire) != 0) break;
        const std::uint32_t index = header.next.fetch_add(1, std::memory_order_acq_rel);
        if (index >= count) break;
        Slot& slot = shared.slot(index);
        const TestEntry& entry = *plan.entries[index];
        if (header.stop.load(std::memory_order_acquire) != 0) {
            // Taken just as the run stopped: it never runs.
            slot.state.store(kNotRun, std::memory_order_release);
            break;
        }
        if (entry.ignored && !plan.run_ignored) {
            slot.outcome = static_cast<std::uint8_t>(Outcome::ignored);
            keep_message(shared, entry.ignore_reason, slot);
        } else {
            slot.start_ns = monotonic_ns();
            slot.state.store(kRunning, std::memory_order_relaxed);
            area.current.store(index + 1, std::memory_order_seq_cst);
            // A read the harness began before it could see the new test would take this test's
            // first bytes for the last one's: wait for it to end.
            while (area.reading.load(std::memory_order_seq_cst) != 0) ::sched_yield();
            // With time limits the harness must know when a test starts, to wake at its limits.
            if (plan.limits && header.parent_asleep.load(std::memory_order_seq_cst) != 0) {
                const std::uint64_t one = 1;
                (void)!::write(setup.wake, &one, sizeof one);
            }

            TestContext context;
            context.name = entry.name;
            context.backtrace = plan.backtrace;
            set_process_context(&context);
            const SanitizerMark sanitizer_mark = mark_sanitizer_reports();
            const Verdict verdict = run_entry(plan, entry, context);
            set_process_context(nullptr);
            slot.end_ns = monotonic_ns();
            std::fflush(nullptr);
            end_children();
            // After every test, not once as the worker leaves: a later test that crashes or is
            // stopped would take the counts of every test before it along with its own.
            if (coverage) {
                __gcov_dump();
                __gcov_reset();
            }
            if (pipe >= 0) wait_until_drained(pipe);
            // A sanitizer reports a fault once per process (UndefinedBehaviorSanitizer once per
            // source location, ThreadSanitizer once per pair of stacks): a later test that makes
            // the same fault in this worker would pass unreported. After a report the worker
            // ends, and a fresh one, forked from the harness, takes the remaining tests.
            ends_worker = sanitizer_report_since(sanitizer_mark).has_value();

            slot.outcome = static_cast<std::uint8_t>(verdict.outcome);
            slot.ending = static_cast<std::uint8_t>(verdict.ending);
            slot.bench_median = verdict.bench.median_ns;
            slot.bench_spread = verdict.bench.spread_ns;
            keep_message(shared, verdict.message, slot);
        }
        slot.state.store(kDone, std::memory_order_release);
        const std::uint32_t done = area.done.load(std::memory_order_relaxed);
        done_list[done] = index + 1;
        area.done.store(done + 1, std::memory_order_release);
        header.published.fetch_add(1, std::memory_order_seq_cst);
        if (header.parent_asleep.load(std::memory_order_seq_cst) != 0) {
            const std::uint64_t one = 1;
            (void)!::write(setup.wake, &one, sizeof one);
        }
        if (ends_worker) break;
    }
    ::_exit(0);
}

auto open_pidfd(pid_t pid) -> int {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

struct Worker {
    pid_t pid = -1;
    UniqueFd pidfd;
    UniqueFd capture_read;
    bool alive = false;
    bool stopped_at_limit = false;
    // What the last poll said: its pipe has output, its pidfd says it ended.
    bool output_ready = true;
    bool maybe_ended = true;
    std::uint32_t consumed = 0;  // entries of its done list already reported
};

class Pool {
public:
    Pool(const ExecutionPlan& plan, RunObserver& observer)
        : plan_(plan),
          observer_(observer),
          shared_(plan.entries.size(),
                  std::max<std::size_t>(
                      1, std::min<std::size_t>({plan.threads, plan.entries.size(), kMaxWorkers}))),
          workers_(shared_.workers()),
          started_(plan.entries.size(), false),
          warned_(plan.entries.size(), false),
          reported_(plan.entries.size(), false) {}

    ~Pool() {
        set_stop_wake(-1);
        // On every way out no worker and none of their processes is left behind.
        for (Worker& worker : workers_) {
            if (!worker.alive) continue;
            ::kill(-worker.pid, SIGKILL);
            ::kill(worker.pid, SIGKILL);
            (void)retry_on_eintr([&] { return ::waitpid(worker.pid, nullptr, 0); });
            worker.alive = false;
        }
        end_orphans();
    }

    auto run() -> std::expected<void, IoError> {
        wake_ = UniqueFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        // A stop signal wakes the loop wherever it sleeps.
        set_stop_wake(wake_.get());
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Heap freed before the run goes back to the system, so that no worker starts with
        // those pages in its memory.
        ::malloc_trim(0);
        // One worker first; the others join once the run has lasted kRampNs. A suite of quick
        // tests is over by then, in one worker, without the memory and the forks of the rest.
        start_ns_ = monotonic_ns();
        spawn(0);
        ramped_ = workers_.size() == 1;
        for (;;) {
            const std::uint64_t before = seen_published_;
            if (auto done = collect(); !done) return done;
            if (stop_signal() != 0) return stop_run();
            if (!ramped_ && monotonic_ns() - start_ns_ >= kRampNs) {
                ramped_ = true;
                const Header& header = shared_.header();
                for (std::size_t w = 1; w < workers_.size(); ++w) {
                    if (header.stop.load() != 0 || header.next.load() >= shared_.count()) break;
                    spawn(w);
                }
            }
            // While tests finish quickly the harness comes by every millisecond on its own, and
            // no worker wakes it; when they finish slowly it naps longer, and a worker that
            // finishes a test wakes it.
            nap_ms_ = seen_published_ != before ? kShortNapMs : std::min(nap_ms_ * 2, kLongNapMs);
            if (auto done = observer_.settled(); !done) return done;
            if (std::none_of(workers_.begin(), workers_.end(),
                             [](const Worker& w) { return w.alive; })) {
                break;
            }
            if (auto done = sleep(); !done) return done;
        }
        end_orphans();
        if (auto done = sweep(); !done) return done;
        return observer_.settled();
    }

private:
    void spawn(std::size_t w) {
        Worker& worker = workers_[w];
        WorkerArea& area = shared_.area(w);
        area.current.store(0);
        WorkerSetup setup;
        setup.index = w;
        setup.wake = wake_.get();
        if (plan_.capture == Capture::on) {
            int ends[2];
            if (::pipe2(ends, O_CLOEXEC) == 0) {
                worker.capture_read = UniqueFd(ends[0]);
                setup.capture_write = ends[1];
                ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
            }
        }
        for (std::size_t other = 0; other < workers_.size(); ++other) {
            if (workers_[other].pidfd.get() >= 0)
                setup.close_in_child.push_back(workers_[other].pidfd.get());
            if (workers_[other].capture_read.get() >= 0)
                setup.close_in_child.push_back(workers_[other].capture_read.get());
        }
        const pid_t harness = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) worker_main(plan_, shared_, setup, harness);
        if (setup.capture_write >= 0) ::close(setup.capture_write);
        if (pid == -1) {
            worker.alive = false;
            return;
        }
        worker.pid = pid;
        worker.pidfd = UniqueFd(open_pidfd(pid));
        worker.output_ready = true;
        worker.maybe_ended = true;
        worker.alive = true;
        worker.stopped_at_limit = false;
    }

    // Reports what the workers have published, the tests they have started, and the time limits
    // that have fallen due; notices workers that ended.
    auto collect() -> std::expected<void, IoError> {
        seen_published_ = shared_.header().published.load(std::memory_order_seq_cst);
        // The tests running are read before the finished ones: a test read as running and
        // since finished is then among those published, and gets no late started event.
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            if (workers_[w].alive && workers_[w].output_ready) {
                workers_[w].output_ready = false;
                drain(w);
            }
        }
        std::vector<std::uint32_t> currents(workers_.size(), 0);
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            if (workers_[w].alive) {
                currents[w] = shared_.area(w).current.load(std::memory_order_seq_cst);
            }
        }
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            if (auto done = publish(w); !done) return done;
        }
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            Worker& worker = workers_[w];
            if (!worker.alive) continue;
            if (currents[w] != 0 && !reported_[currents[w] - 1] &&
                shared_.slot(currents[w] - 1).state.load(std::memory_order_acquire) == kRunning) {
                if (auto done = running(w, currents[w] - 1); !done) return done;
            }
            if (!worker.maybe_ended) continue;
            worker.maybe_ended = worker.pidfd.get() < 0;
            int status = 0;
            const pid_t ended = ::waitpid(worker.pid, &status, WNOHANG);
            if (ended == worker.pid) {
                if (auto done = ended_worker(w, status); !done) return done;
            }
        }
        return {};
    }

    auto publish(std::size_t w) -> std::expected<void, IoError> {
        Worker& worker = workers_[w];
        const std::uint32_t done = shared_.area(w).done.load(std::memory_order_acquire);
        const std::uint32_t* list = shared_.list(w);
        while (worker.consumed < done) {
            const std::uint32_t index = list[worker.consumed++] - 1;
            if (auto reported = report_slot(index); !reported) return reported;
        }
        return {};
    }

    // A test seen running: its started event, its warning, and its stop at the critical limit.
    auto running(std::size_t w, std::size_t index) -> std::expected<void, IoError> {
        const TestEntry& entry = *plan_.entries[index];
        if (!started_[index]) {
            started_[index] = true;
            if (auto done = observer_.started(index); !done) return done;
        }
        const auto limits = limits_for(plan_, entry);
        if (!limits) return {};
        const std::uint64_t start = shared_.slot(index).start_ns;
        const std::uint64_t now = monotonic_ns();
        if (!warned_[index] && now - start >= limits->warn_ns) {
            warned_[index] = true;
            if (auto done = observer_.warned(index); !done) return done;
        }
        if (limits->enforced && now - start >= limits->critical_ns &&
            !workers_[w].stopped_at_limit) {
            workers_[w].stopped_at_limit = true;
            ::kill(workers_[w].pid, SIGKILL);
        }
        return {};
    }

    // The next moment a time limit falls due, in monotonic nanoseconds; 0 for none.
    auto next_deadline() -> std::uint64_t {
        std::uint64_t deadline = ramped_ ? 0 : start_ns_ + kRampNs;
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            if (!workers_[w].alive) continue;
            const std::uint32_t current = shared_.area(w).current.load(std::memory_order_seq_cst);
            if (current == 0 ||
                shared_.slot(current - 1).state.load(std::memory_order_acquire) != kRunning) {
                continue;
            }
            const auto limits = limits_for(plan_, *plan_.entries[current - 1]);
            if (!limits) continue;
            const std::uint64_t start = shared_.slot(current - 1).start_ns;
            std::uint64_t due = 0;
            if (!warned_[current - 1]) due = start + limits->warn_ns;
            if (limits->enforced && !workers_[w].stopped_at_limit) {
                const std::uint64_t critical = start + limits->critical_ns;
                due = due == 0 ? critical : std::min(due, critical);
            }
            if (due != 0) deadline = deadline == 0 ? due : std::min(deadline, due);
        }
        return deadline;
    }

    auto sleep() -> std::expected<void, IoError> {
        Header& header = shared_.header();
        const bool deep = nap_ms_ >= kLongNapMs;
        if (deep) {
            header.parent_asleep.store(1, std::memory_order_seq_cst);
            if (header.published.load(std::memory_order_seq_cst) != seen_published_) {
                header.parent_asleep.store(0, std::memory_order_seq_cst);
                return {};
            }
        }
        // Read after saying so: a worker that starts a test from now on sees the harness
        // asleep and wakes it, or the limits below include that test.
        const std::uint64_t deadline = next_deadline();
        std::vector<pollfd> fds;
        std::vector<std::pair<std::size_t, bool>> owners;  // worker, and whether its pipe
        fds.push_back({wake_.get(), POLLIN, 0});
        owners.emplace_back(0, false);
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            const Worker& worker = workers_[w];
            if (!worker.alive) continue;
            if (worker.pidfd.get() >= 0) {
                fds.push_back({worker.pidfd.get(), POLLIN, 0});
                owners.emplace_back(w, false);
            }
            // Output wakes the harness: the worker waits for its pipe to be read.
            if (worker.capture_read.get() >= 0) {
                fds.push_back({worker.capture_read.get(), POLLIN, 0});
                owners.emplace_back(w, true);
            }
        }
        int timeout_ms = deep ? -1 : nap_ms_;
        if (std::any_of(workers_.begin(), workers_.end(),
                        [](const Worker& w) { return w.alive && w.pidfd.get() < 0; })) {
            timeout_ms = timeout_ms < 0 ? kShortNapMs : std::min(timeout_ms, 10);
        }
        if (deadline != 0) {
            const std::uint64_t now = monotonic_ns();
            const std::uint64_t wait = deadline > now ? (deadline - now + 999'999) / 1'000'000 : 0;
            const int wait_ms = static_cast<int>(std::min<std::uint64_t>(wait, 1 << 30));
            timeout_ms = timeout_ms < 0 ? wait_ms : std::min(timeout_ms, wait_ms);
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
        if (deep) header.parent_asleep.store(0, std::memory_order_seq_cst);
        if (ready > 0) {
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) continue;
                Worker& worker = workers_[owners[i].first];
                (owners[i].second ? worker.output_ready : worker.maybe_ended) = true;
            }
            if (fds[0].revents != 0) {
                std::uint64_t ignored = 0;
                (void)!::read(wake_.get(), &ignored, sizeof ignored);
            }
        } else if (ready < 0) {
            // Interrupted, or out of resources: look at everything again.
            for (Worker& worker : workers_) worker.output_ready = worker.maybe_ended = true;
        }
        return {};
    }

    auto ended_worker(std::size_t w, int status) -> std::expected<void, IoError> {
        Worker& worker = workers_[w];
        worker.alive = false;
        worker.pidfd = UniqueFd();
        // Its test's process group and anything it left behind go with it; then what is left in
        // its pipe is the last of its output.
        ::kill(-worker.pid, SIGKILL);
        end_orphans();
        drain(w);
        // What it finished before it ended is reported first.
        if (auto done = publish(w); !done) return done;
        WorkerArea& area = shared_.area(w);
        const std::uint32_t current = area.current.load(std::memory_order_acquire);
        if (current != 0 && !reported_[current - 1]) {
            const std::size_t index = current - 1;
            Slot& slot = shared_.slot(index);
            if (slot.state.load(std::memory_order_acquire) == kDone) {
                if (auto done = report_slot(index); !done) return done;
            } else {
                if (auto done = report_death(w, index, status); !done) return done;
            }
        }
        worker.capture_read = UniqueFd();
        const Header& header = shared_.header();
        if (header.stop.load() == 0 && header.next.load() < shared_.count()) spawn(w);
        return {};
    }

    // Stopped from outside: no test starts any more, the running ones end with their workers
    // and are reported unfinished with what they had printed, and the rest never ran.
    auto stop_run() -> std::expected<void, IoError> {
        stopping_ = true;
        shared_.header().stop.store(1, std::memory_order_release);
        for (std::size_t w = 0; w < workers_.size(); ++w) {
            Worker& worker = workers_[w];
            if (!worker.alive) continue;
            ::kill(-worker.pid, SIGKILL);
            ::kill(worker.pid, SIGKILL);
            int status = 0;
            (void)retry_on_eintr([&] { return ::waitpid(worker.pid, &status, 0); });
            if (auto done = ended_worker(w, status); !done) return done;
        }
        end_orphans();
        if (auto done = sweep(); !done) return done;
        return observer_.settled();
    }

    auto report_death(std::size_t w, std::size_t index, int status)
        -> std::expected<void, IoError> {
        Worker& worker = workers_[w];
        Slot& slot = shared_.slot(index);
        TestResult result;
        result.index = index;
        result.outcome = Outcome::failed;
        result.ran = true;
        result.nanoseconds = monotonic_ns() - slot.start_ns;
        const auto limits = limits_for(plan_, *plan_.entries[index]);
        if (stopping_) {
            result.ending = Ending::interrupted;
            result.message = "unfinished: " + stop_reason(stop_signal());
        } else if (worker.stopped_at_limit && limits) {
            result.ending = Ending::stopped_at_limit;
            result.message = stopped_ending(limits->critical_ns);
        } else if (WIFSIGNALED(status)) {
            result.ending = Ending::signal;
            result.message = signal_ending(WTERMSIG(status));
        } else {
            result.ending = Ending::exit;
            result.message = exit_ending(WEXITSTATUS(status));
        }
        take_output(result, true);
        return finish(std::move(result));
    }

    auto report_slot(std::size_t index) -> std::expected<void, IoError> {
        if (reported_[index]) return {};
        Slot& slot = shared_.slot(index);
        TestResult result;
        result.index = index;
        result.outcome = static_cast<Outcome>(slot.outcome);
        result.ending = static_cast<Ending>(slot.ending);
        result.message.assign(shared_.arena(slot.message_at), slot.message_size);
        result.ran = result.outcome != Outcome::ignored;
        if (result.ran) result.nanoseconds = slot.end_ns - slot.start_ns;
        take_output(result, result.outcome == Outcome::failed ||
                                (plan_.keep_passed_output && result.outcome == Outcome::ok));
        result.bench = {slot.bench_median, slot.bench_spread};
        return finish(std::move(result));
    }

    // Takes what is in the worker's pipe now, for the test it has taken: all of it is that
    // test's, since the worker starts another only after its pipe is empty and this read is over.
    void drain(std::size_t w) {
        const int fd = workers_[w].capture_read.get();
        if (fd < 0) return;
        WorkerArea& area = shared_.area(w);
        area.reading.store(1, std::memory_order_seq_cst);
        const std::uint32_t current = area.current.load(std::memory_order_seq_cst);
        for (;;) {
            if (!chunk_) chunk_.reset(new char[kChunk]);
            const ssize_t got = ::read(fd, chunk_.get(), kChunk);
            if (got > 0) {
                if (current != 0) {
                    auto& capture = captures_[current - 1];
                    if (!capture) capture = std::make_unique_for_overwrite<CaptureBuffer>();
                    capture->append(std::string_view(chunk_.get(), static_cast<std::size_t>(got)));
                }
                continue;
            }
            if (got == -1 && errno == EINTR) continue;
            break;
        }
        area.reading.store(0, std::memory_order_seq_cst);
    }

    // The test's captured output, kept within the run's budget when `keep` is set; the
    // capture is freed either way.
    void take_output(TestResult& result, bool keep) {
        const auto found = captures_.find(result.index);
        if (found == captures_.end()) return;
        if (keep) {
            KeptOutputs::Kept kept = kept_.keep(*found->second);
            result.output = std::move(kept.output);
            result.dropped = kept.dropped;
        }
        captures_.erase(found);
    }

    auto finish(TestResult result) -> std::expected<void, IoError> {
        const std::size_t index = result.index;
        reported_[index] = true;
        if (result.ran && !started_[index]) {
            started_[index] = true;
            if (auto done = observer_.started(index); !done) return done;
        }
        if (result.outcome == Outcome::failed && plan_.fail_fast) {
            shared_.header().stop.store(1, std::memory_order_release);
        }
        return observer_.finished(std::move(result));
    }

    // At the end: a test never taken, or taken as the run stopped, never ran; one taken by a
    // worker that vanished without a trace is that test's failure.
    auto sweep() -> std::expected<void, IoError> {
        for (std::size_t index = 0; index < shared_.count(); ++index) {
            if (reported_[index]) continue;
            const std::uint32_t state = shared_.slot(index).state.load();
            if (state == kDone) {
                if (auto done = report_slot(index); !done) return done;
                continue;
            }
            TestResult result;
            result.index = index;
            // Taken by a worker that ended before it was done, and the run was not stopping:
            // that is the test's failure, never a silent "not run".
            const bool taken = index < shared_.header().next.load() && state != kNotRun &&
                               shared_.header().stop.load() == 0;
            if (state == kRunning || taken) {
                result.outcome = Outcome::failed;
                result.ending = Ending::worker_lost;
                result.message = "the worker running it ended";
            } else {
                result.outcome = Outcome::not_run;
                if (stopping_) result.message = "not run: " + stop_reason(stop_signal());
            }
            reported_[index] = true;
            if (auto done = observer_.finished(std::move(result)); !done) return done;
        }
        return {};
    }

    // Kills and reaps every child of the harness that is not a live worker: the processes
    // of ended workers' tests, handed to the harness as their parents died.
    void end_orphans() {
        for (;;) {
            bool any = false;
            for (const pid_t child : child_processes()) {
                const bool worker =
                    std::any_of(workers_.begin(), workers_.end(),
                                [&](const Worker& w) { return w.alive && w.pid == child; });
                if (worker) continue;
                any = true;
                ::kill(child, SIGKILL);
                (void)retry_on_eintr([&] { return ::waitpid(child, nullptr, 0); });
            }
            if (!any) return;
        }
    }

    const ExecutionPlan& plan_;
    RunObserver& observer_;
    Shared shared_;
    std::vector<Worker> workers_;
    std::vector<bool> started_, warned_, reported_;
    UniqueFd wake_;
    std::uint64_t seen_published_ = 0;
    static constexpr int kShortNapMs = 1;
    static constexpr std::uint64_t kRampNs = 5'000'000;
    std::uint64_t start_ns_ = 0;
    bool ramped_ = false;
    // The run was stopped from outside and its workers are being ended.
    bool stopping_ = false;
    static constexpr int kLongNapMs = 16;
    int nap_ms_ = kShortNapMs;
    std::unordered_map<std::size_t, std::unique_ptr<CaptureBuffer>> captures_;
    KeptOutputs kept_;
    // Where pipe reads land; made at the first read, so that a run whose tests print nothing
    // never touches it (and workers inherit no page of it).
    std::unique_ptr<char[]> chunk_;
    static constexpr std::size_t kChunk = 65536;
};

}  // namespace

auto run_in_processes(const ExecutionPlan& plan, RunObserver& observer)
    -> std::expected<void, IoError> {
    if (plan.entries.empty()) return {};
    Pool pool(plan, observer);
    return pool.run();
}
