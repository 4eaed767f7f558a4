#include "base/fatal.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/number_text.hpp"
#include "base/output.hpp"

namespace {

// One report at a time in the whole process; it also guards the scopes below.
std::mutex report_lock;
FatalReportScope* current_scope = nullptr;
// Whether the note has been shown by a report made outside every scope.
bool noted_outside_scopes = false;

constexpr std::size_t kSingleWriteLimit = 512;

// The frames of the report machinery itself, this function and fatal, are of no interest in
// a short trace, which starts at the caller of fatal. Kept out of line so that there are
// exactly these two, whatever the optimiser does.
constexpr int kOwnFrames = 2;

[[gnu::noinline]] void write_stack_trace(Backtrace style) {
    std::array<void*, 128> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    const int first = style == Backtrace::full_trace ? 0 : std::min(kOwnFrames, count);
    (void)write_stderr("stack backtrace:\n");
    ::backtrace_symbols_fd(frames.data() + first, count - first, STDERR_FILENO);
}

}  // namespace

FatalReportScope::FatalReportScope(const Environment& environment) : environment_(environment) {
    const std::lock_guard guard(report_lock);
    previous_ = std::exchange(current_scope, this);
}

FatalReportScope::~FatalReportScope() {
    const std::lock_guard guard(report_lock);
    current_scope = previous_;
}

auto FatalReportScope::backtrace() -> Backtrace {
    if (!backtrace_) {
        const auto value = environment_.text(kBacktraceVariable);
        if (!value || *value == "0") {
            backtrace_ = Backtrace::none;
        } else if (*value == "full") {
            backtrace_ = Backtrace::full_trace;
        } else {
            backtrace_ = Backtrace::short_trace;
        }
    }
    return *backtrace_;
}

void fatal(std::string_view message, std::source_location where) {
    {
        const std::lock_guard guard(report_lock);
        const pid_t thread = ::gettid();
        // This program names no thread of its own: the first one is "main", any other unnamed.
        const std::string_view name = thread == ::getpid() ? "main" : "<unnamed>";
        const std::string head = "\nthread '" + std::string(name) + "' (" + decimal(thread) +
                                 ") panicked at " + where.file_name() + ":" +
                                 decimal(where.line()) + ":" + decimal(where.column()) + ":\n";
        // A failure of the report's own writes ends the report: there is nowhere left to
        // say it, and nothing more is attempted. A report that fits in 512 bytes goes out
        // in one write, so that reports of concurrent processes sharing the descriptor do
        // not interleave.
        bool written = false;
        if (head.size() + message.size() + 1 <= kSingleWriteLimit) {
            written = write_stderr(head + std::string(message) + "\n").has_value();
        } else {
            written = write_stderr(head) && write_stderr(message) && write_stderr("\n");
        }

        // The variable is read at the first report even when the report could not be
        // written, so that it is read at the same moment whatever becomes of standard error.
        const Backtrace style =
            current_scope != nullptr ? current_scope->backtrace() : Backtrace::none;
        bool& noted = current_scope != nullptr ? current_scope->noted_ : noted_outside_scopes;
        if (!written) {
            noted = true;
        } else if (style == Backtrace::none) {
            if (!noted) {
                noted = true;
                std::string note = "note: run with `";
                note.append(kBacktraceVariable)
                    .append("=1` environment variable to display a backtrace\n");
                (void)write_stderr(note);
            }
        } else {
            write_stack_trace(style);
        }
    }
    throw FatalStop{};
}
