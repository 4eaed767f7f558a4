/*
 * Turns failed checks into failure reports and endings for the test that runs on the calling
 * thread. A check's failure goes through fail_check, which appends the open context scopes, then
 * fail_test, which finds the test through current_context and calls report_failure. report_failure
 * keeps the first failure's ending and message under one mutex, then writes the report, and a
 * backtrace when asked for, to the test's sink or to standard error. A fatal failure then throws
 * TestFailure, and a failure with no test at all aborts the process. value_text gives the text of
 * compared values and falls back to hex bytes for types with no text of their own.
 */
#include "runner/test_context.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <unistd.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "base/debug_text.hpp"
#include "base/number_text.hpp"
#include "base/output.hpp"
#include "base/variable_names.hpp"

namespace {

thread_local TestContext* t_context = nullptr;
TestContext* g_process_context = nullptr;
// The innermost context scope open on this thread.
thread_local const harness::detail::ContextNode* t_scopes = nullptr;
// Threads of one test in a worker record their failures in the one context of the process.
std::mutex g_failure_mutex;

using harness::detail::Severity;

// With no context, or a context that has no sink, the bytes go straight to standard error.
void emit(TestContext* context, std::string_view bytes) {
    if (context != nullptr && context->report_to != nullptr) {
        context->report_to->write_report(bytes);
    } else {
        (void)write_all_fd(STDERR_FILENO, bytes);
    }
}

void emit_trace(TestContext* context, Backtrace style) {
    // At most 128 frames are taken; any deeper frames are left out of the trace.
    std::array<void*, 128> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    // The frames of the report itself are of no interest in a short trace.
    const int first = style == Backtrace::full_trace ? 0 : std::min(3, count);
    std::string trace = "stack backtrace:\n";
    // backtrace_symbols returns a single malloc'd block, or null on failure, in which case only
    // the heading is written.
    char** symbols = ::backtrace_symbols(frames.data() + first, count - first);
    for (int i = 0; symbols != nullptr && i < count - first; ++i) {
        trace.append(symbols[i]).append("\n");
    }
    std::free(symbols);
    emit(context, trace);
}

// Writes the report of a failure and records it for the test on this thread. A fatal failure
// then stops the test; a recorded one returns, and the test goes on.
void fail_test(const harness::detail::Site& site, Severity severity, std::string_view message) {
    TestContext* context = current_context();
    if (context == nullptr) {
        // A check outside any test (a thread the harness does not know): there is no test to
        // fail, so the process stops as on any fatal error.
        TestContext orphan;
        orphan.name = "<unnamed>";
        report_failure(orphan, site, Ending::check, message);
        std::abort();
    }
    // The report is written before any throw, so a fatal failure's report comes before the test
    // unwinds; a recorded failure simply returns here.
    report_failure(*context, site, Ending::check, message, severity);
    if (severity == Severity::fatal) throw TestFailure{};
}

void fail_check(const harness::detail::Site& site, Severity severity, std::string message) {
    // The context lines join the message itself, so the message stored as the test's ending
    // carries them too.
    message.append(context_lines());
    fail_test(site, severity, message);
}

auto demangled(const char* name) -> std::string {
    int status = 0;
    // When demangling fails (status not 0), the raw name is kept; freeing a null result does
    // nothing.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && readable != nullptr ? readable : name;
    std::free(readable);
    return text;
}

// The exception being handled: its type's name, then ": {what()}" when it is a std::exception.
auto current_exception_text() -> std::string {
    // Must be called while an exception is being handled, since the bare rethrow below needs one.
    const std::type_info* type = abi::__cxa_current_exception_type();
    std::string text = type != nullptr ? demangled(type->name()) : "an exception of unknown type";
    // Rethrowing is the only way to learn whether the exception is a std::exception; any other
    // type is shown by its type name alone.
    try {
        throw;
    } catch (const std::exception& error) {
        text.append(": ").append(error.what());
    } catch (...) {
    }
    return text;
}

auto shortest_double(long double value) -> std::string {
    char text[64];
    const auto as_double = static_cast<double>(value);
    // Tries more digits until the text parses back to the same double, e.g. 0.1 stops at precision
    // 1 with "0.1". Precision 17 always round-trips, and a NaN never compares equal, so it ends at
    // 17 and prints "nan". The long double is narrowed first, so any extra precision is lost.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, as_double);
        if (std::strtod(text, nullptr) == as_double) break;
    }
    return text;
}

}  // namespace

void set_thread_context(TestContext* context) {
    t_context = context;
}
void set_process_context(TestContext* context) {
    g_process_context = context;
}
// The thread's own context comes first, and the process-wide one covers every other thread.
auto current_context() -> TestContext* {
    return t_context != nullptr ? t_context : g_process_context;
}

void report_failure(TestContext& context, const harness::detail::Site& site, Ending ending,
                    std::string_view message, Severity severity) {
    // One lock covers both recording and writing, so only the first failure sets the ending and
    // reports from several threads never interleave.
    const std::lock_guard guard(g_failure_mutex);
    if (context.ending == Ending::none) {
        context.ending = ending;
        context.message = message;
    }
    std::string report = "\nthread '";
    report.append(context.name)
        .append("' (")
        .append(decimal(::gettid()))
        .append(severity == Severity::fatal ? ") panicked at " : ") failed a check at ")
        .append(site.file)
        .append(":")
        .append(decimal(site.line))
        .append(":")
        .append(decimal(site.column))
        .append(":\n")
        .append(message)
        .append("\n");
    // The hint appears only for fatal failures when backtraces are off.
    if (context.backtrace == Backtrace::none && severity == Severity::fatal) {
        report.append(
            "note: run with `HARNESS_BACKTRACE=1` environment variable to display a "
            "backtrace\n");
    }
    emit(&context, report);
    if (context.backtrace != Backtrace::none) emit_trace(&context, context.backtrace);
}

auto value_text(const harness::detail::Value& value) -> std::string {
    using Kind = harness::detail::Value::Kind;
    switch (value.kind) {
        case Kind::boolean:
            // A boolean is carried in the natural field.
            return value.natural != 0 ? "true" : "false";
        case Kind::integer:
            return decimal(value.integer);
        case Kind::natural:
            return decimal(value.natural);
        case Kind::floating:
            return shortest_double(value.floating);
        case Kind::character: {
            const char c = static_cast<char>(value.natural);
            std::string text = debug_text(std::string_view(&c, 1));
            // The first and last characters of debug_text's result are swapped for single quotes,
            // so a character is shown as a quoted character instead of a one-character string.
            text.front() = '\'';
            text.back() = '\'';
            return text;
        }
        case Kind::text:
            return debug_text(std::string_view(static_cast<const char*>(value.data), value.size));
        case Kind::pointer: {
            if (value.data == nullptr) return "nullptr";
            char text[32];
            std::snprintf(text, sizeof text, "0x%" PRIxPTR,
                          reinterpret_cast<std::uintptr_t>(value.data));
            return text;
        }
        case Kind::rendered: {
            std::string text;
            try {
                value.render(value.data, &text);
            } catch (...) {
                // A value that cannot be shown must not lose the failure that shows it.
                harness::detail::rethrow_if_stop();
                return "<could not be shown: " + current_exception_text() + ">";
            }
            return text;
        }
        case Kind::bytes:
            break;
    }
    // A type with no text of its own is shown by its bytes.
    std::string text = decimal(value.size) + "-byte object <";
    const auto* bytes = static_cast<const unsigned char*>(value.data);
    for (std::size_t i = 0; i < value.size; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        if (i != 0) text.push_back(' ');
        text.append(hex);
    }
    return text + ">";
}

namespace harness::detail {

auto c_string_size(const char* text) -> std::size_t {
    return std::strlen(text);
}

auto compare_text(const char* left, const char* right) -> int {
    const int order = std::strcmp(left, right);
    // strcmp only promises a sign, so the result is mapped onto -1, 0 or 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void write_text(void* out, const char* text, std::size_t size) {
    static_cast<std::string*>(out)->append(text, size);
}

void check_failed(Site site, const char* expression) {
    fail_check(site, Severity::fatal, std::string("check failed: ") + expression);
    std::abort();  // not reached: a fatal failure throws
}

void expect_failed(Site site, const char* expression) {
    // A recorded failure returns, and the test goes on after it.
    fail_check(site, Severity::recorded, std::string("check failed: ") + expression);
}

void compare_failed(Site site, Severity severity, const char* expression, const Value& left,
                    const Value& right) {
    std::string message = "check failed: ";
    message.append(expression)
        .append("\n  left: ")
        .append(value_text(left))
        .append("\n right: ")
        .append(value_text(right));
    fail_check(site, severity, std::move(message));
}

void near_failed(Site site, Severity severity, const char* expression, const Value& left,
                 const Value& right, const Value& tolerance, long double difference) {
    std::string message = "check failed: ";
    message.append(expression)
        .append("\n  left: ")
        .append(value_text(left))
        .append("\n right: ")
        .append(value_text(right))
        .append("\n  diff: ")
        .append(shortest_double(difference))
        .append("\n limit: ")
        .append(value_text(tolerance));
    fail_check(site, severity, std::move(message));
}

void throw_failed(Site site, Severity severity, const char* expectation, Thrown thrown) {
    std::string message = "check failed: ";
    message.append(expectation)
        .append("\n threw: ")
        .append(thrown == Thrown::nothing ? "nothing" : current_exception_text());
    fail_check(site, severity, std::move(message));
}

void fail_with(Site site, const char* message, std::size_t size) {
    fail_check(site, Severity::fatal, std::string(message, size));
    std::abort();  // not reached: a fatal failure throws
}

void rethrow_if_stop() {
    // An exception of no C++ type, as a thread's cancellation unwinds, must go on to the
    // thread's end; std::current_exception() holds nothing for it, while it is being handled.
    if (!std::current_exception()) throw;
    // Any C++ exception other than TestFailure is swallowed, and the caller goes on to handle it.
    try {
        throw;
    } catch (const TestFailure&) {
        throw;
    } catch (...) {
    }
}

void open_context(ContextNode* node) {
    // Scopes form a stack linked through nodes that the caller owns. Each close must match the
    // latest open, because close_context restores the node's own outer, and closing out of order
    // would drop or revive scopes.
    node->outer = t_scopes;
    t_scopes = node;
}

void close_context(const ContextNode* node) {
    t_scopes = node->outer;
}

void write_part(void* out, const Value& part) {
    // Text parts are written as they are, unquoted, unlike value_text, which shows text through
    // debug_text.
    if (part.kind == Value::Kind::text) {
        write_text(out, static_cast<const char*>(part.data), part.size);
    } else {
        const std::string text = value_text(part);
        write_text(out, text.data(), text.size());
    }
}

}  // namespace harness::detail

auto context_lines() -> std::string {
    std::vector<const harness::detail::ContextNode*> open;
    // The walk runs from the innermost scope outward and is then reversed, so the outermost scope
    // comes first; with no scope open the result is empty.
    for (const auto* node = t_scopes; node != nullptr; node = node->outer) open.push_back(node);
    std::string lines;
    for (auto node = open.rbegin(); node != open.rend(); ++node) {
        std::string text;
        (*node)->render(*node, &text);
        lines.append("\ncontext: ").append(text);
    }
    return lines;
}
