#include "runner/stop_request.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/number_text.hpp"

namespace {

// Lock-free atomics are safe in a signal handler, as volatile sig_atomic_t is.
std::atomic<int> noted_signal{0};
std::atomic<int> wake_fd{-1};
std::atomic<pid_t> harness_pid{0};

void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    if (::getpid() != harness_pid.load()) {
        // A process forked from the harness inherited this handler: it dies of the signal,
        // as it would have without the harness.
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        errno = saved_errno;
        return;
    }
    noted_signal.store(signal_number);
    if (const int fd = wake_fd.load(); fd >= 0) {
        const std::uint64_t one = 1;
        (void)!::write(fd, &one, sizeof one);
    }
    errno = saved_errno;
}

}  // namespace

void install_stop_handlers() {
    static_assert(std::atomic<int>::is_always_lock_free);
    if (harness_pid.load() == ::getpid()) return;
    harness_pid.store(::getpid());
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    ::sigemptyset(&action.sa_mask);
    // Calls that a signal interrupts go on; the loop that owns the run is woken through its
    // descriptor instead.
    action.sa_flags = SA_RESTART;
    for (const int signal_number : {SIGTERM, SIGINT}) ::sigaction(signal_number, &action, nullptr);
}

auto stop_signal() -> int {
    return noted_signal.load();
}

void set_stop_wake(int fd) {
    wake_fd.store(fd);
}

auto stop_reason(int signal_number) -> std::string {
    const char* description = ::strsignal(signal_number);
    return "the run was stopped by signal " + decimal(signal_number) + " (" +
           (description != nullptr ? description : "unknown signal") + ")";
}
