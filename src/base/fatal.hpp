#pragma once

#include <optional>
#include <source_location>
#include <string_view>

#include "base/environment.hpp"

// The one exception type of the program: thrown after the fatal error report has been
// written, caught only by the guard in main, which turns it into exit status 101. Unwinding
// (rather than exiting on the spot) lets every open file be closed by its owner.
struct FatalStop {};

// The name of the variable that asks for a stack trace in fatal reports.
inline constexpr std::string_view kBacktraceVariable = "HARNESS_BACKTRACE";

// Writes the fatal error report for `message` at `where` on standard error, then throws
// FatalStop. What follows the report depends on the backtrace variable, read as the
// FatalReportScope below says: a stack trace, or the note naming the variable.
[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// What follows a fatal report: nothing but the note, a short stack trace, or a full one.
enum class Backtrace { none, short_trace, full_trace };

// Where fatal reports take the backtrace setting from, while the object lives. The
// variable is read from `environment` at the first fatal error in that time, not when the
// scope is made, and the answer is kept; the note naming the variable goes with the first
// report only. harness_main makes one from its platform around everything that can fail.
// Outside any scope a report reads no variable: no trace, and the note once per process.
class FatalReportScope {
public:
    explicit FatalReportScope(const Environment& environment);
    ~FatalReportScope();
    FatalReportScope(const FatalReportScope&) = delete;
    auto operator=(const FatalReportScope&) -> FatalReportScope& = delete;

private:
    friend void fatal(std::string_view message, std::source_location where);

    // Called under the report lock.
    [[nodiscard]] auto backtrace() -> Backtrace;

    const Environment& environment_;
    std::optional<Backtrace> backtrace_;
    bool noted_ = false;
    FatalReportScope* previous_;
};
