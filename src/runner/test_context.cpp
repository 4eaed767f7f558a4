#include "runner/test_context.hpp"

#include <execinfo.h>
#include <unistd.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/debug_text.hpp"
#include "base/number_text.hpp"
#include "base/output.hpp"
#include "base/variable_names.hpp"

namespace {

thread_local TestContext* t_context = nullptr;
TestContext* g_process_context = nullptr;

void emit(TestContext* context, std::string_view bytes) {
    if (context != nullptr && context->report_to != nullptr) {
        context->report_to->report(bytes);
    } else {
        (void)write_all_fd(STDERR_FILENO, bytes);
    }
}

void emit_trace(TestContext* context, Backtrace style) {
    std::array<void*, 128> frames{};
    const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
    // The frames of the report itself are of no interest in a short trace.
    const int first = style == Backtrace::full_trace ? 0 : std::min(3, count);
    std::string trace = "stack backtrace:\n";
    char** symbols = ::backtrace_symbols(frames.data() + first, count - first);
    for (int i = 0; symbols != nullptr && i < count - first; ++i) {
        trace.append(symbols[i]).append("\n");
    }
    std::free(symbols);
    emit(context, trace);
}

[[noreturn]] void fail_test(const harness::detail::Site& site, std::string_view message) {
    TestContext* context = current_context();
    if (context == nullptr) {
        // A check outside any test (a thread the harness does not know): there is no test to
        // fail, so the process stops as on any fatal error.
        TestContext orphan;
        orphan.name = "<unnamed>";
        report_failure(orphan, site, Ending::check, message);
        std::abort();
    }
    report_failure(*context, site, Ending::check, message);
    throw TestFailure{};
}

auto shortest_double(long double value) -> std::string {
    char text[64];
    const auto as_double = static_cast<double>(value);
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
auto current_context() -> TestContext* {
    return t_context != nullptr ? t_context : g_process_context;
}

void report_failure(TestContext& context, const harness::detail::Site& site, Ending ending,
                    std::string_view message) {
    if (context.ending == Ending::none) {
        context.ending = ending;
        context.message = message;
    }
    std::string report = "\nthread '";
    report.append(context.name)
        .append("' (")
        .append(decimal(::gettid()))
        .append(") panicked at ")
        .append(site.file)
        .append(":")
        .append(decimal(site.line))
        .append(":")
        .append(decimal(site.column))
        .append(":\n")
        .append(message)
        .append("\n");
    if (context.backtrace == Backtrace::none) {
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
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void check_failed(Site site, const char* expression) {
    fail_test(site, std::string("check failed: ") + expression);
}

void compare_failed(Site site, const char* expression, const Value& left, const Value& right) {
    std::string message = "check failed: ";
    message.append(expression)
        .append("\n  left: ")
        .append(value_text(left))
        .append("\n right: ")
        .append(value_text(right));
    fail_test(site, message);
}

void fail_with(Site site, const char* message, std::size_t size) {
    fail_test(site, std::string_view(message, size));
}

}  // namespace harness::detail
