#include "base/unique_fd.hpp"

#include <unistd.h>

void UniqueFd::close() {
    // Not retried on EINTR: Linux has released the descriptor whatever close reports, and a
    // second close could hit a descriptor that another thread has just been given.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}
