/*
 * Runs set-up or tear-down hooks with the same failure handling as test bodies. While run_hooks
 * works, a StdoutToStderr object points descriptor 1 at standard error and puts it back when it is
 * destroyed. Each hook gets a fresh context whose reports collect in a HeldReport, written to
 * standard error only after standard output is flushed, so what a hook printed comes before its
 * failure report.
 */
#include "runner/hooks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "base/output.hpp"
#include "base/unique_fd.hpp"
#include "runner/test_context.hpp"

namespace {

// Standard output joined to standard error for as long as it lives.
class StdoutToStderr {
public:
    StdoutToStderr() {
        // Flushed first, so bytes buffered before the join still reach the real standard output.
        std::fflush(stdout);
        // The saved copy sits at descriptor 3 or above and closes on exec; if it cannot be made,
        // nothing is redirected and the destructor restores nothing.
        saved_ = UniqueFd(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
        if (saved_.get() >= 0) (void)::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~StdoutToStderr() {
        std::fflush(stdout);
        if (saved_.get() >= 0) (void)::dup2(saved_.get(), STDOUT_FILENO);
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    auto operator=(const StdoutToStderr&) -> StdoutToStderr& = delete;

private:
    UniqueFd saved_;
};

// A failure's report waits here until what the hook printed before it, still in the standard
// output's buffer, is out.
class HeldReport final : public ReportSink {
public:
    void write_report(std::string_view bytes) override { text.append(bytes); }
    std::string text;
};

}  // namespace

auto run_hooks(std::span<const harness::detail::Hook* const> hooks, std::string_view name,
               Backtrace backtrace, AfterFailure after) -> std::optional<HookFailure> {
    if (hooks.empty()) return std::nullopt;
    const StdoutToStderr joined;
    HeldReport report;
    std::optional<HookFailure> first;
    for (const harness::detail::Hook* hook : hooks) {
        TestContext context;
        context.name = name;
        context.backtrace = backtrace;
        context.report_to = &report;
        report.text.clear();
        set_thread_context(&context);
        try {
            hook->run();
        } catch (const TestFailure&) {
            // Recorded and reported by the check.
        } catch (const std::exception& error) {
            report_failure(context, {hook->file, hook->line, 1}, Ending::exception,
                           std::string("uncaught exception: ") + error.what());
        } catch (...) {
            report_failure(context, {hook->file, hook->line, 1}, Ending::exception,
                           "uncaught exception of unknown type");
        }
        set_thread_context(nullptr);
        std::fflush(stdout);
        if (!report.text.empty()) (void)write_all_fd(STDERR_FILENO, report.text);
        // A hook whose context still ends as none passed; only the first failure is kept, and with
        // AfterFailure::stop the loop ends right after it.
        if (context.ending == Ending::none) continue;
        if (!first) first = HookFailure{hook, context.message};
        if (after == AfterFailure::stop) break;
    }
    return first;
}
