// harness::run, the entry of the library's main and of a program's own: the standard
// descriptors, SIGPIPE, then harness_main on the process's own platform, under the guard that
// turns a fatal error into exit status 101. This is the one place that builds the platform;
// everything below takes it as a parameter.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <harness/harness.hpp>

#include "app/harness_main.hpp"
#include "app/platform.hpp"
#include "base/eintr.hpp"
#include "base/environment.hpp"
#include "base/fatal.hpp"
#include "base/output.hpp"
#include "model/registry.hpp"

namespace {

// Descriptors 0 to 2 must be open, or the first file this program opens (the log file)
// could become its standard output. Each closed one is opened on /dev/null.
void ensure_standard_descriptors() {
    pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    bool closed[3] = {false, false, false};
    if (retry_on_eintr([&] { return ::poll(fds, 3, 0); }) >= 0) {
        for (int fd = 0; fd < 3; ++fd) closed[fd] = (fds[fd].revents & POLLNVAL) != 0;
    } else {
        if (errno != EINVAL && errno != EAGAIN && errno != ENOMEM) std::abort();
        // poll itself is unavailable here: ask each descriptor on its own.
        for (int fd = 0; fd < 3; ++fd) closed[fd] = ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    }
    int opened = -1;
    for (int fd = 0; fd < 3; ++fd) {
        if (!closed[fd]) continue;
        if (opened >= 0 && ::dup2(opened, fd) == fd) continue;
        // The lowest free number is this descriptor itself, since the lower ones are open.
        opened = ::open("/dev/null", O_RDWR);
        if (opened == -1) std::abort();
    }
}

}  // namespace

auto harness::run(int argc, char** argv) -> int {
    ensure_standard_descriptors();
    ::signal(SIGPIPE, SIG_IGN);
    const ProcessPlatform platform(process_environment());
    int status = 0;
    try {
        status = harness_main(argc, argv, entries_of(linked_entries()), platform);
    } catch (const FatalStop&) {
        status = 101;
    }
    flush_stdout_at_exit();
    return status;
}
