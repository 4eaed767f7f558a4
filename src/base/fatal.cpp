#include "base/fatal.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "base/environment.hpp"
#include "base/number_text.hpp"
#include "base/output.hpp"
#include "base/variable_names.hpp"

namespace {

enum class Backtrace { none, short_trace, full_trace };

// Read once, at the first fatal error of the process, and remembered.
auto backtrace_style() -> Backtrace {
    static const Backtrace style = [] {
        const auto value = process_environment().text(kBacktraceVariable);
        if (!value || *value == "0") return Backtrace::none;
        if (*value == "full") return Backtrace::full_trace;
        return Backtrace::short_trace;
    }();
    return style;
}

constexpr std::size_t kSingleWriteLimit = 512;

// The frames of the report machinery itself are of no interest in a short trace.
constexpr int kOwnFrames = 2;

void write_stack_trace(Backtrace style) {
    std::array<void*, 128> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    const int first = style == Backtrace::full_trace ? 0 : std::min(kOwnFrames, count);
    (void)write_stderr("stack backtrace:\n");
    ::backtrace_symbols_fd(frames.data() + first, count - first, STDERR_FILENO);
}

}  // namespace

void fatal(std::string_view message, std::source_location where) {
    static std::mutex report_lock;
    static bool noted = false;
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

        const Backtrace style = backtrace_style();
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
