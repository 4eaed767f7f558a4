#include "runner/sanitizer_reports.hpp"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<std::uint64_t> g_reports{0};
// The text of the first report after the latest mark, and that report's number (from 1). A
// report comes from whatever thread made it, while the runtime holds its own report lock; the
// flag keeps two runtimes (AddressSanitizer with UndefinedBehaviorSanitizer) from writing at once.
std::atomic<std::uint64_t> g_marked{0};
std::atomic_flag g_text_busy;  // clear
std::uint64_t g_text_number = 0;
char g_text[512];

class TextLock {
public:
    TextLock() {
        while (g_text_busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~TextLock() { g_text_busy.clear(std::memory_order_release); }
    TextLock(const TextLock&) = delete;
    auto operator=(const TextLock&) -> TextLock& = delete;
};

}  // namespace

void note_sanitizer_report(const char* text) {
    const std::uint64_t number = g_reports.fetch_add(1, std::memory_order_acq_rel) + 1;
    const TextLock lock;
    if (g_text_number > g_marked.load(std::memory_order_acquire)) return;
    g_text_number = number;
    std::snprintf(g_text, sizeof g_text, "%s", text);
}

auto mark_sanitizer_reports() -> SanitizerMark {
    const std::uint64_t reports = g_reports.load(std::memory_order_acquire);
    g_marked.store(reports, std::memory_order_release);
    return {reports};
}

auto sanitizer_report_since(SanitizerMark mark) -> std::optional<std::string> {
    if (g_reports.load(std::memory_order_acquire) == mark.reports) return std::nullopt;
    const TextLock lock;
    if (g_text_number > mark.reports) return std::string(g_text);
    // Another test's mark came between (tests on threads of one process): the report is still
    // this test's, its text is not at hand.
    return std::string("a sanitizer reported an error");
}

// The runtimes' hooks and queries. Each runtime defines its hook weakly and calls it for every
// report it makes; a definition in the program takes its place. The queries are declared weak
// so that a program built without that runtime still links.
extern "C" {

__attribute__((weak)) const char* __asan_get_report_description();
__attribute__((weak)) void __ubsan_get_current_report_data(const char** kind, const char** message,
                                                           const char** file, unsigned* line,
                                                           unsigned* column, char** address);
__attribute__((weak)) int __tsan_get_report_data(void* report, const char** description, int* count,
                                                 int* stack_count, int* mop_count, int* loc_count,
                                                 int* mutex_count, int* thread_count,
                                                 int* unique_tid_count, void** sleep_trace,
                                                 unsigned long trace_size);

// Called as AddressSanitizer begins a report. By default the process then ends with status 1;
// built with -fsanitize-recover=address and run with halt_on_error=0 it carries on.
void __asan_on_error() {
    const char* what =
        __asan_get_report_description != nullptr ? __asan_get_report_description() : nullptr;
    char text[sizeof g_text];
    std::snprintf(text, sizeof text, "AddressSanitizer: %s",
                  what != nullptr ? what : "a memory error");
    note_sanitizer_report(text);
}

// Called before UndefinedBehaviorSanitizer prints a report of an error.
void __ubsan_on_report() {
    const char* kind = nullptr;
    const char* message = nullptr;
    const char* file = nullptr;
    unsigned line = 0;
    unsigned column = 0;
    char* address = nullptr;
    if (__ubsan_get_current_report_data != nullptr) {
        __ubsan_get_current_report_data(&kind, &message, &file, &line, &column, &address);
    }
    char text[sizeof g_text];
    if (message == nullptr) {
        std::snprintf(text, sizeof text, "UndefinedBehaviorSanitizer: undefined behavior");
    } else if (file == nullptr || file[0] == '\0') {
        std::snprintf(text, sizeof text, "UndefinedBehaviorSanitizer: %s", message);
    } else {
        std::snprintf(text, sizeof text, "UndefinedBehaviorSanitizer: %s at %s:%u:%u", message,
                      file, line, column);
    }
    note_sanitizer_report(text);
}

// Called after ThreadSanitizer prints a report that no suppression hides.
void __tsan_on_report(void* report) {
    const char* description = nullptr;
    int counts[7] = {};
    void* sleep = nullptr;
    if (__tsan_get_report_data == nullptr ||
        __tsan_get_report_data(report, &description, &counts[0], &counts[1], &counts[2], &counts[3],
                               &counts[4], &counts[5], &counts[6], &sleep, 1) == 0 ||
        description == nullptr) {
        description = "a report";
    }
    // "data-race" as the runtime's own heading says it: "data race".
    char text[sizeof g_text];
    std::snprintf(text, sizeof text, "ThreadSanitizer: %s", description);
    for (char* at = text; *at != '\0'; ++at) {
        if (*at == '-') *at = ' ';
    }
    note_sanitizer_report(text);
}

}  // extern "C"
