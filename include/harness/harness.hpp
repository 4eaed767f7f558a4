// harness: tests for C++ programs, run in parallel and in isolation.
//
//     #include <harness/harness.hpp>
//
//     HARNESS_TEST("parser::rejects_empty_input") {
//         HARNESS_CHECK(parse("").has_error());
//         HARNESS_CHECK_EQ(count_tokens("a b"), 2);
//         HARNESS_EXPECT_EQ(count_tokens("a  b"), 2);   // records a failure, goes on
//         HARNESS_CHECK_THROWS_AS(parse_strict(""), ParseError);
//         HARNESS_CHECK_NEAR(ratio("1/3"), 0.3333, 1e-4);
//     }
//     HARNESS_TEST("net::handshake", harness::ignored("needs a network")) { ... }
//     HARNESS_TEST("alloc::huge", harness::should_panic("out of memory")) { ... }
//     HARNESS_BENCH("hash::short_keys", bench) { bench.iter([] { return hash("abc"); }); }
//     HARNESS_TEST_F(Fixture, "ledger::starts_empty") { HARNESS_CHECK(fixture_member.empty()); }
//     HARNESS_TEST_TABLE("parse::decimal", kCases, value) { HARNESS_CHECK(parse(value.text)); }
//
// Link the program with the CMake target harness::harness, which brings main (or with
// harness::harness_no_main, from a main of its own that returns harness::run). This header
// compiles as C++17 and later, with GCC and Clang, and includes as little as it can so that a
// file of thousands of tests compiles fast: every entry is constant data gathered by the linker,
// and nothing runs before main.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <type_traits>

// The column of a check: Clang has a builtin for it, GCC reaches it through source_location
// from C++20 on; GCC in C++17 mode has no way to it and reports column 0.
#if defined(__has_builtin)
#if __has_builtin(__builtin_COLUMN)
#define HARNESS_DETAIL_COLUMN() __builtin_COLUMN()
#endif
#endif
#if !defined(HARNESS_DETAIL_COLUMN) && __cplusplus >= 202002L && __has_include(<source_location>)
#include <source_location>
#define HARNESS_DETAIL_COLUMN() std::source_location::current().column()
#endif
#ifndef HARNESS_DETAIL_COLUMN
#define HARNESS_DETAIL_COLUMN() 0u
#endif

namespace harness {

class Bencher;

namespace detail {

enum class Mark : unsigned char { none, ignored, should_panic };
enum class TimeClass : unsigned char { unit, integration, doc };

struct Marking {
    Mark mark = Mark::none;
    const char* text = nullptr;
};

}  // namespace detail

// `harness::ignored` or `harness::ignored("reason")`: the test is skipped unless --ignored or
// --include-ignored asks for it.
struct IgnoredMarking {
    const char* reason = nullptr;
    constexpr auto operator()(const char* why) const -> IgnoredMarking { return {why}; }
    constexpr operator detail::Marking() const { return {detail::Mark::ignored, reason}; }
};
inline constexpr IgnoredMarking ignored{};

// `harness::should_panic` or `harness::should_panic("text")`: the test passes only when it ends
// in a failed check, harness::fail or an uncaught exception, whose message contains the text.
struct ShouldPanicMarking {
    const char* expected = nullptr;
    constexpr auto operator()(const char* text) const -> ShouldPanicMarking { return {text}; }
    constexpr operator detail::Marking() const { return {detail::Mark::should_panic, expected}; }
};
inline constexpr ShouldPanicMarking should_panic{};

// One case of a table that HARNESS_TEST_TABLE runs one body over: the case's entry is named
// "name::label". A table is a constexpr array of cases, so that its labels are checked as
// test names are, when compiling.
template <class T>
struct Case {
    const char* label;
    T value;
};

// Runs the tests that the command line selects and reports them, as the library's own main
// does: for a program that does its own set-up first. Returns the exit status, 0 or 101.
auto run(int argc, char** argv) -> int;

namespace detail {

// A table of cases behind one entry: the harness makes an entry of each case, named
// "name::label", when it copies the registry. Both functions only index the constant table.
struct Table {
    void (*run)(std::size_t index);
    const char* (*label)(std::size_t index);
    std::size_t count;
};

// One registry entry. The program's entries are gathered by the linker from the section
// below, as pointers, so that no code runs per test before main.
struct Entry {
    const char* name;
    std::size_t name_size;
    void (*test)();
    void (*bench)(Bencher&);
    const char* file;
    unsigned line;
    Mark mark;
    TimeClass time_class;
    const char* mark_text;
    const Table* table;
};

enum class HookPoint : unsigned char { set_up, tear_down };

// A function the harness runs once around a run's tests, gathered like the entries.
struct Hook {
    HookPoint point;
    void (*run)();
    const char* file;
    unsigned line;
};

// Where a check stands in the source.
struct Site {
    const char* file;
    unsigned line;
    unsigned column;
};

// A name is a non-empty string of valid UTF-8 without control characters.
constexpr auto valid_text(const char* name, std::size_t size) -> bool {
    if (size == 0) return false;
    std::size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::uint32_t code = 0;
        std::size_t length = 0;
        if (lead < 0x80) {
            code = lead, length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1Fu, length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0Fu, length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07u, length = 4;
        } else {
            return false;
        }
        if (i + length > size) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(name[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                              (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
        i += length;
    }
    return true;
}

template <std::size_t N>
constexpr auto valid_name(const char (&name)[N], Marking = {}) -> bool {
    return N >= 2 && name[N - 1] == '\0' && valid_text(name, N - 1);
}

template <std::size_t N>
constexpr auto test_entry(void (*test)(), const char* file, unsigned line, TimeClass time_class,
                          const char (&name)[N], Marking marking = {}) -> Entry {
    return {name, N - 1,        test,       nullptr,      file,
            line, marking.mark, time_class, marking.text, nullptr};
}

template <std::size_t N>
constexpr auto bench_entry(void (*bench)(Bencher&), const char* file, unsigned line,
                           TimeClass time_class, const char (&name)[N]) -> Entry {
    return {name, N - 1, nullptr, bench, file, line, Mark::none, time_class, nullptr, nullptr};
}

template <std::size_t N>
constexpr auto table_entry(const Table* table, const char* file, unsigned line,
                           TimeClass time_class, const char (&name)[N], Marking marking = {})
    -> Entry {
    return {name, N - 1,        nullptr,    nullptr,      file,
            line, marking.mark, time_class, marking.text, table};
}

constexpr auto text_size(const char* text) -> std::size_t {
    std::size_t size = 0;
    while (text[size] != '\0') ++size;
    return size;
}

// What HARNESS_TEST_TABLE takes: an array of harness::Case.
template <class A>
struct TableOf;
template <class T, std::size_t N>
struct TableOf<Case<T>[N]> {
    using Value = T;
    static constexpr std::size_t count = N;
};
template <class A>
using TableValue = typename TableOf<std::remove_cv_t<std::remove_reference_t<A>>>::Value;
template <class A>
constexpr std::size_t table_count = TableOf<std::remove_cv_t<std::remove_reference_t<A>>>::count;

// Each label is a name of its own, joined to the table's by "::".
template <class T, std::size_t N>
constexpr auto valid_labels(const Case<T> (&cases)[N]) -> bool {
    for (std::size_t i = 0; i < N; ++i) {
        if (cases[i].label == nullptr || !valid_text(cases[i].label, text_size(cases[i].label)))
            return false;
    }
    return true;
}

// A value shown when a comparison fails, without the standard library's text machinery: a
// value of a type with text of its own (harness_show, operator<<) carries the function that
// writes it, called only when the check has failed.
struct Value {
    enum class Kind : unsigned char {
        boolean,
        integer,
        natural,
        floating,
        character,
        text,
        pointer,
        bytes,
        rendered
    };
    Kind kind;
    long long integer;
    unsigned long long natural;
    long double floating;
    const void* data;
    std::size_t size;
    // For `rendered`: writes the object at `data` to `out`, the library's text, through
    // write_text.
    void (*render)(const void* object, void* out);
};

template <class T, class = void>
struct is_text : std::false_type {};
template <class T>
struct is_text<T, std::void_t<decltype(static_cast<const char*>(std::declval<const T&>().data())),
                              decltype(std::size_t{std::declval<const T&>().size()})>>
    : std::true_type {};

template <class T>
constexpr auto is_c_string_v =
    std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>;

auto c_string_size(const char* text) -> std::size_t;

// Writes `size` bytes to `out`, the text a `render` function is given.
void write_text(void* out, const char* text, std::size_t size);
// Writes to `out` what `write` puts into a string stream. Only a program that shows a value of
// its own type through operator<< links it, and with it the standard streams.
void write_streamed(void (*write)(std::ostream&, const void*), const void* object, void* out);

namespace show_lookup {

// Hides every other harness_show, so that only the one beside the type, found by
// argument-dependent lookup, is seen.
void harness_show();

template <class T, class = void>
struct has_show : std::false_type {};
template <class T>
struct has_show<T, std::void_t<decltype(harness_show(std::declval<const T&>()))>> : std::true_type {
};

template <class T>
void render(const void* object, void* out) {
    const auto& shown = harness_show(*static_cast<const T*>(object));
    using Shown = std::decay_t<decltype(shown)>;
    if constexpr (is_c_string_v<Shown>) {
        if (shown != nullptr) write_text(out, shown, c_string_size(shown));
    } else {
        static_assert(is_text<Shown>::value,
                      "harness_show returns text: a std::string, a std::string_view, a C string, "
                      "or a type with data() and size() of characters");
        write_text(out, shown.data(), shown.size());
    }
}

}  // namespace show_lookup

namespace stream_lookup {

// Hides every operator<< of the enclosing namespaces, so that which one is found does not depend
// on what was declared before this header: the one beside the type, by argument-dependent lookup.
struct Hidden {};
void operator<<(Hidden, Hidden);

template <class T, class = void>
struct has_stream : std::false_type {};
template <class T>
struct has_stream<
    T, std::void_t<decltype(operator<<(std::declval<std::ostream&>(), std::declval<const T&>()))>>
    : std::true_type {};

template <class T>
void stream_to(std::ostream& stream, const void* object) {
    operator<<(stream, *static_cast<const T*>(object));
}

template <class T>
void render(const void* object, void* out) {
    write_streamed(&stream_to<T>, object, out);
}

}  // namespace stream_lookup

template <class T>
auto value_of(const T& v) -> Value {
    using V = std::decay_t<T>;
    Value out{Value::Kind::bytes, 0, 0, 0, &v, sizeof(T), nullptr};
    if constexpr (!std::is_array_v<T> && show_lookup::has_show<T>::value) {
        out.kind = Value::Kind::rendered, out.render = &show_lookup::render<T>;
    } else if constexpr (std::is_same_v<V, bool>) {
        out.kind = Value::Kind::boolean, out.natural = v ? 1 : 0;
    } else if constexpr (std::is_same_v<V, char>) {
        out.kind = Value::Kind::character, out.natural = static_cast<unsigned char>(v);
    } else if constexpr (std::is_enum_v<V> && stream_lookup::has_stream<V>::value) {
        out.kind = Value::Kind::rendered, out.render = &stream_lookup::render<V>;
    } else if constexpr (std::is_enum_v<V>) {
        return value_of(static_cast<std::underlying_type_t<V>>(v));
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        out.kind = Value::Kind::integer, out.integer = v;
    } else if constexpr (std::is_integral_v<V>) {
        out.kind = Value::Kind::natural, out.natural = v;
    } else if constexpr (std::is_floating_point_v<V>) {
        out.kind = Value::Kind::floating, out.floating = v;
    } else if constexpr (std::is_array_v<T> &&
                         std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        out.kind = Value::Kind::text, out.data = v, out.size = c_string_size(v);
    } else if constexpr (is_c_string_v<T>) {
        if (v == nullptr) {
            out.kind = Value::Kind::pointer, out.data = nullptr;
        } else {
            out.kind = Value::Kind::text, out.data = v, out.size = c_string_size(v);
        }
    } else if constexpr (is_text<V>::value) {
        out.kind = Value::Kind::text, out.data = v.data(), out.size = v.size();
    } else if constexpr (std::is_null_pointer_v<V>) {
        out.kind = Value::Kind::pointer, out.data = nullptr;
    } else if constexpr (std::is_pointer_v<V>) {
        out.kind = Value::Kind::pointer, out.data = reinterpret_cast<const void*>(v);
    } else if constexpr ((std::is_class_v<V> ||
                          std::is_union_v<V>)&&stream_lookup::has_stream<V>::value) {
        out.kind = Value::Kind::rendered, out.render = &stream_lookup::render<V>;
    }
    return out;
}

auto compare_text(const char* left, const char* right) -> int;

enum class Relation : unsigned char { eq, ne, lt, le, gt, ge };

// -1, 0 or 1 for an order; only the relation asked for is ever instantiated.
template <Relation R>
constexpr auto order_holds(int order) -> bool {
    if constexpr (R == Relation::eq) return order == 0;
    if constexpr (R == Relation::ne) return order != 0;
    if constexpr (R == Relation::lt) return order < 0;
    if constexpr (R == Relation::le) return order <= 0;
    if constexpr (R == Relation::gt) return order > 0;
    if constexpr (R == Relation::ge) return order >= 0;
}

template <Relation R, class L, class Rt>
constexpr auto holds(const L& l, const Rt& r) -> bool {
    if constexpr (is_c_string_v<L> && is_c_string_v<Rt>) {
        // C strings compare by content.
        const char* left = l;
        const char* right = r;
        if (left == nullptr || right == nullptr) {
            if constexpr (R == Relation::eq) return left == right;
            if constexpr (R == Relation::ne) return left != right;
            return false;
        }
        return order_holds<R>(compare_text(left, right));
    } else if constexpr (std::is_integral_v<L> && std::is_integral_v<Rt> &&
                         !std::is_same_v<L, bool> && !std::is_same_v<Rt, bool> &&
                         std::is_signed_v<L> != std::is_signed_v<Rt>) {
        // Mixed signedness compares the mathematical values, as std::cmp_equal does.
        const bool l_negative = l < 0;
        const bool r_negative = r < 0;
        if (l_negative != r_negative) return order_holds<R>(l_negative ? -1 : 1);
        const auto lu = static_cast<unsigned long long>(l);
        const auto ru = static_cast<unsigned long long>(r);
        return order_holds<R>(lu < ru ? -1 : lu > ru ? 1 : 0);
    } else {
        if constexpr (R == Relation::eq) return static_cast<bool>(l == r);
        if constexpr (R == Relation::ne) return static_cast<bool>(l != r);
        if constexpr (R == Relation::lt) return static_cast<bool>(l < r);
        if constexpr (R == Relation::le) return static_cast<bool>(l <= r);
        if constexpr (R == Relation::gt) return static_cast<bool>(l > r);
        if constexpr (R == Relation::ge) return static_cast<bool>(l >= r);
    }
}

// Whether a failed check stops the test (HARNESS_CHECK...) or records the failure and lets the
// test go on (HARNESS_EXPECT...).
enum class Severity : unsigned char { fatal, recorded };

// Each writes the failure's report and records it for the test; a fatal one then stops the
// test, a recorded one returns.
[[noreturn]] void check_failed(Site site, const char* expression);
void expect_failed(Site site, const char* expression);
void compare_failed(Site site, Severity severity, const char* expression, const Value& left,
                    const Value& right);
void near_failed(Site site, Severity severity, const char* expression, const Value& left,
                 const Value& right, const Value& tolerance, long double difference);
enum class Thrown : unsigned char { nothing, something };
// With Thrown::something, called inside the handler of what was thrown, to show it.
void throw_failed(Site site, Severity severity, const char* expectation, Thrown thrown);
[[noreturn]] void fail_with(Site site, const char* message, std::size_t size);

// Called inside a `catch (...)` of a check: rethrows what must pass through it, the stop of a
// failed fatal check inside the expression and a thread's cancellation.
void rethrow_if_stop();

template <Relation R, Severity S, class L, class Rt>
void compare(Site site, const char* expression, const L& left, const Rt& right) {
    if (!holds<R>(left, right)) {
        compare_failed(site, S, expression, value_of(left), value_of(right));
    }
}

// Holds when the values are equal (so an infinity is near itself) or no further apart than a
// tolerance that is not negative; NaN is near nothing. long double holds every operand of
// arithmetic type, and their difference, without overflow.
template <Severity S, class L, class Rt, class T>
void near(Site site, const char* expression, const L& left, const Rt& right, const T& tolerance) {
    static_assert(std::is_arithmetic_v<L> && std::is_arithmetic_v<Rt> && std::is_arithmetic_v<T>,
                  "HARNESS_CHECK_NEAR and HARNESS_EXPECT_NEAR compare numbers");
    const auto l = static_cast<long double>(left);
    const auto r = static_cast<long double>(right);
    const auto t = static_cast<long double>(tolerance);
    const long double difference = l > r ? l - r : r - l;
    if (t >= 0 && (l == r || difference <= t)) return;
    near_failed(site, S, expression, value_of(left), value_of(right), value_of(tolerance),
                difference);
}

// A scoped message that failures on its thread report (HARNESS_CONTEXT): the scopes open on a
// thread form a list from the innermost, linked through the scope objects themselves.
struct ContextNode {
    void (*render)(const ContextNode* node, void* out);
    const ContextNode* outer;
};
void open_context(ContextNode* node);
void close_context(const ContextNode* node);
// Writes a part of a context message: text as it is, any other value as a comparison shows it.
void write_part(void* out, const Value& part);

template <class... T>
struct ContextParts {
    void write(void*) const {}
};
template <class H, class... T>
struct ContextParts<H, T...> {
    template <class A, class... Rest>
    explicit ContextParts(A&& first, Rest&&... rest)
        : head(static_cast<A&&>(first)), tail(static_cast<Rest&&>(rest)...) {}
    void write(void* out) const {
        write_part(out, value_of(head));
        tail.write(out);
    }
    H head;
    ContextParts<T...> tail;
};

// The parts are copies, so the message stays valid whatever happens to what they came from.
template <class... T>
class ContextScope : ContextNode {
public:
    template <class... A>
    explicit ContextScope(A&&... parts)
        : ContextNode{&render_parts, nullptr}, parts_(static_cast<A&&>(parts)...) {
        open_context(this);
    }
    ~ContextScope() { close_context(this); }
    ContextScope(const ContextScope&) = delete;
    auto operator=(const ContextScope&) -> ContextScope& = delete;

private:
    static void render_parts(const ContextNode* node, void* out) {
        static_cast<const ContextScope*>(node)->parts_.write(out);
    }
    ContextParts<T...> parts_;
};
template <class... A>
ContextScope(A&&...) -> ContextScope<std::decay_t<A>...>;

// The benchmark clock, in nanoseconds.
auto bench_clock() -> std::uint64_t;

}  // namespace detail

// Stops the test with a failure whose message is `message`.
[[noreturn]] inline void fail(const char* message, const char* file = __builtin_FILE(),
                              unsigned line = __builtin_LINE(),
                              unsigned column = HARNESS_DETAIL_COLUMN()) {
    detail::fail_with({file, line, column}, message, detail::c_string_size(message));
}
template <class Text, class = std::enable_if_t<detail::is_text<Text>::value>>
[[noreturn]] void fail(const Text& message, const char* file = __builtin_FILE(),
                       unsigned line = __builtin_LINE(),
                       unsigned column = HARNESS_DETAIL_COLUMN()) {
    detail::fail_with({file, line, column}, message.data(), message.size());
}

// Keeps the compiler from optimising a value, or the computation behind it, away.
template <class T>
auto black_box(T value) -> T {
    asm volatile("" : : "r"(&value) : "memory");
    return value;
}

// Times the function a benchmark hands to iter. Without --bench, iter calls it once.
class Bencher {
public:
    template <class F>
    void iter(F&& function) {
        std::uint64_t batch = 1;
        do {
            const std::uint64_t start = detail::bench_clock();
            for (std::uint64_t i = 0; i < batch; ++i) {
                if constexpr (std::is_void_v<decltype(function())>) {
                    function();
                    asm volatile("" : : : "memory");
                } else {
                    black_box(function());
                }
            }
            batch = record(batch, detail::bench_clock() - start);
        } while (batch != 0);
    }

    // The library's side: takes one batch's time and gives the size of the next, 0 when done.
    auto record(std::uint64_t iterations, std::uint64_t nanoseconds) -> std::uint64_t;

    void* state_ = nullptr;
};

}  // namespace harness

#define HARNESS_DETAIL_CAT2(a, b) a##b
#define HARNESS_DETAIL_CAT(a, b) HARNESS_DETAIL_CAT2(a, b)
#define HARNESS_DETAIL_SITE                         \
    ::harness::detail::Site {                       \
        __FILE__, __LINE__, HARNESS_DETAIL_COLUMN() \
    }

#ifndef HARNESS_TIME_CLASS
#define HARNESS_TIME_CLASS unit
#endif

#if defined(__has_attribute)
#if __has_attribute(retain)
#define HARNESS_DETAIL_KEEP_IN(name) __attribute__((used, retain, section(name)))
#endif
#endif
#ifndef HARNESS_DETAIL_KEEP_IN
#define HARNESS_DETAIL_KEEP_IN(name) __attribute__((used, section(name)))
#endif
#define HARNESS_DETAIL_KEEP HARNESS_DETAIL_KEEP_IN("harness_entries")

#define HARNESS_DETAIL_REGISTER(id, make, ...)                                                  \
    static_assert(::harness::detail::valid_name(__VA_ARGS__),                                   \
                  "a test name is a non-empty string literal of valid UTF-8 without control "   \
                  "characters");                                                                \
    static const ::harness::detail::Entry HARNESS_DETAIL_CAT(id, _entry) =                      \
        ::harness::detail::make(&id, __FILE__, __LINE__,                                        \
                                ::harness::detail::TimeClass::HARNESS_TIME_CLASS, __VA_ARGS__); \
    HARNESS_DETAIL_KEEP static const ::harness::detail::Entry* const HARNESS_DETAIL_CAT(        \
        id, _ref) = &HARNESS_DETAIL_CAT(id, _entry)

#define HARNESS_DETAIL_TEST(id, ...)                      \
    static void id();                                     \
    HARNESS_DETAIL_REGISTER(id, test_entry, __VA_ARGS__); \
    static void id()

#define HARNESS_DETAIL_BENCH(id, name, bencher)     \
    static void id(::harness::Bencher&);            \
    HARNESS_DETAIL_REGISTER(id, bench_entry, name); \
    static void id(::harness::Bencher& bencher)

// A fixture test is a class derived from the fixture, so that its body reaches the fixture's
// members; the fixture's constructor runs before the body and its destructor after it, also
// when a failed check or an exception stops the body, since both leave by unwinding.
#define HARNESS_DETAIL_TEST_F(id, fixture, ...)                                     \
    namespace {                                                                     \
    struct id final : fixture {                                                     \
        void harness_body();                                                        \
    };                                                                              \
    }                                                                               \
    static void HARNESS_DETAIL_CAT(id, _run)() {                                    \
        id test;                                                                    \
        test.harness_body();                                                        \
    }                                                                               \
    HARNESS_DETAIL_REGISTER(HARNESS_DETAIL_CAT(id, _run), test_entry, __VA_ARGS__); \
    void id::harness_body()

#define HARNESS_DETAIL_FIRST(a, ...) a
#define HARNESS_DETAIL_SECOND(a, b, ...) b

// The table's entry holds only the table's size and two functions that index it: the cases
// become entries when the harness copies the registry, not before main.
#define HARNESS_DETAIL_TABLE(id, name, cases, parameter, marking)                              \
    static void id(const ::harness::detail::TableValue<decltype(cases)>& parameter);           \
    static void HARNESS_DETAIL_CAT(id, _run)(::std::size_t index) {                            \
        id(cases[index].value);                                                                \
    }                                                                                          \
    static const char* HARNESS_DETAIL_CAT(id, _label)(::std::size_t index) {                   \
        return cases[index].label;                                                             \
    }                                                                                          \
    static_assert(::harness::detail::valid_name(name),                                         \
                  "a test name is a non-empty string literal of valid UTF-8 without control "  \
                  "characters");                                                               \
    static_assert(::harness::detail::valid_labels(cases),                                      \
                  "a case's label is a non-empty string of valid UTF-8 without control "       \
                  "characters");                                                               \
    static constexpr ::harness::detail::Table HARNESS_DETAIL_CAT(id, _table) = {               \
        &HARNESS_DETAIL_CAT(id, _run), &HARNESS_DETAIL_CAT(id, _label),                        \
        ::harness::detail::table_count<decltype(cases)>};                                      \
    static const ::harness::detail::Entry HARNESS_DETAIL_CAT(id, _entry) =                     \
        ::harness::detail::table_entry(&HARNESS_DETAIL_CAT(id, _table), __FILE__, __LINE__,    \
                                       ::harness::detail::TimeClass::HARNESS_TIME_CLASS, name, \
                                       marking);                                               \
    HARNESS_DETAIL_KEEP static const ::harness::detail::Entry* const HARNESS_DETAIL_CAT(       \
        id, _ref) = &HARNESS_DETAIL_CAT(id, _entry);                                           \
    static void id(const ::harness::detail::TableValue<decltype(cases)>& parameter)

#define HARNESS_DETAIL_HOOK(id, point)                                         \
    static void id();                                                          \
    static const ::harness::detail::Hook HARNESS_DETAIL_CAT(id, _hook) = {     \
        ::harness::detail::HookPoint::point, &id, __FILE__, __LINE__};         \
    HARNESS_DETAIL_KEEP_IN("harness_hooks")                                    \
    static const ::harness::detail::Hook* const HARNESS_DETAIL_CAT(id, _ref) = \
        &HARNESS_DETAIL_CAT(id, _hook);                                        \
    static void id()

// HARNESS_TEST(name) or HARNESS_TEST(name, marking), followed by the test's body.
#define HARNESS_TEST(...) \
    HARNESS_DETAIL_TEST(HARNESS_DETAIL_CAT(harness_test_, __COUNTER__), __VA_ARGS__)

// HARNESS_BENCH(name, bencher), followed by the body, which calls bencher.iter(function).
#define HARNESS_BENCH(name, bencher) \
    HARNESS_DETAIL_BENCH(HARNESS_DETAIL_CAT(harness_bench_, __COUNTER__), name, bencher)

// Stops the test with a failure when `condition` is false.
#define HARNESS_CHECK(condition)                                              \
    do {                                                                      \
        if (!static_cast<bool>(condition))                                    \
            ::harness::detail::check_failed(HARNESS_DETAIL_SITE, #condition); \
    } while (false)

// Records a failure when `condition` is false, and the test goes on.
#define HARNESS_EXPECT(condition)                                              \
    do {                                                                       \
        if (!static_cast<bool>(condition))                                     \
            ::harness::detail::expect_failed(HARNESS_DETAIL_SITE, #condition); \
    } while (false)

// The operands are bound to the parameters of one call, so that a reference into a temporary
// (`*make_optional()`) lives as long as the comparison. Each check turns its operands into text
// itself, so that a macro among them is shown as written, not expanded.
#define HARNESS_DETAIL_COMPARE(severity, relation, text, a, b)                                   \
    ::harness::detail::compare<::harness::detail::Relation::relation,                            \
                               ::harness::detail::Severity::severity>(HARNESS_DETAIL_SITE, text, \
                                                                      a, b)

// Stop the test with a failure showing both values when the comparison does not hold.
#define HARNESS_CHECK_EQ(a, b) HARNESS_DETAIL_COMPARE(fatal, eq, #a " == " #b, a, b)
#define HARNESS_CHECK_NE(a, b) HARNESS_DETAIL_COMPARE(fatal, ne, #a " != " #b, a, b)
#define HARNESS_CHECK_LT(a, b) HARNESS_DETAIL_COMPARE(fatal, lt, #a " < " #b, a, b)
#define HARNESS_CHECK_LE(a, b) HARNESS_DETAIL_COMPARE(fatal, le, #a " <= " #b, a, b)
#define HARNESS_CHECK_GT(a, b) HARNESS_DETAIL_COMPARE(fatal, gt, #a " > " #b, a, b)
#define HARNESS_CHECK_GE(a, b) HARNESS_DETAIL_COMPARE(fatal, ge, #a " >= " #b, a, b)

// Record a failure showing both values when the comparison does not hold; the test goes on.
#define HARNESS_EXPECT_EQ(a, b) HARNESS_DETAIL_COMPARE(recorded, eq, #a " == " #b, a, b)
#define HARNESS_EXPECT_NE(a, b) HARNESS_DETAIL_COMPARE(recorded, ne, #a " != " #b, a, b)
#define HARNESS_EXPECT_LT(a, b) HARNESS_DETAIL_COMPARE(recorded, lt, #a " < " #b, a, b)
#define HARNESS_EXPECT_LE(a, b) HARNESS_DETAIL_COMPARE(recorded, le, #a " <= " #b, a, b)
#define HARNESS_EXPECT_GT(a, b) HARNESS_DETAIL_COMPARE(recorded, gt, #a " > " #b, a, b)
#define HARNESS_EXPECT_GE(a, b) HARNESS_DETAIL_COMPARE(recorded, ge, #a " >= " #b, a, b)

// |a - b| <= tolerance, for numbers; the failure shows both values, the difference and the
// tolerance.
#define HARNESS_DETAIL_NEAR(severity, text, a, b, tolerance)                                     \
    ::harness::detail::near<::harness::detail::Severity::severity>(HARNESS_DETAIL_SITE, text, a, \
                                                                   b, tolerance)
#define HARNESS_CHECK_NEAR(a, b, tolerance) \
    HARNESS_DETAIL_NEAR(fatal, "|" #a " - " #b "| <= " #tolerance, a, b, tolerance)
#define HARNESS_EXPECT_NEAR(a, b, tolerance) \
    HARNESS_DETAIL_NEAR(recorded, "|" #a " - " #b "| <= " #tolerance, a, b, tolerance)

// The expression is evaluated once, inside a try block; the exception it is expected to throw
// ends there. The stop of a failed fatal check inside it passes through.
#define HARNESS_DETAIL_THROWS(severity, expectation, ...)                                       \
    do {                                                                                        \
        bool harness_threw_ = false;                                                            \
        try {                                                                                   \
            static_cast<void>(__VA_ARGS__);                                                     \
        } catch (...) {                                                                         \
            ::harness::detail::rethrow_if_stop();                                               \
            harness_threw_ = true;                                                              \
        }                                                                                       \
        if (!harness_threw_) {                                                                  \
            ::harness::detail::throw_failed(HARNESS_DETAIL_SITE,                                \
                                            ::harness::detail::Severity::severity, expectation, \
                                            ::harness::detail::Thrown::nothing);                \
        }                                                                                       \
    } while (false)

#define HARNESS_DETAIL_THROWS_AS(severity, expectation, expression, Type)                       \
    do {                                                                                        \
        bool harness_threw_ = false;                                                            \
        try {                                                                                   \
            static_cast<void>(expression);                                                      \
        } catch (const Type&) {                                                                 \
            harness_threw_ = true;                                                              \
        } catch (...) {                                                                         \
            ::harness::detail::rethrow_if_stop();                                               \
            harness_threw_ = true;                                                              \
            ::harness::detail::throw_failed(HARNESS_DETAIL_SITE,                                \
                                            ::harness::detail::Severity::severity, expectation, \
                                            ::harness::detail::Thrown::something);              \
        }                                                                                       \
        if (!harness_threw_) {                                                                  \
            ::harness::detail::throw_failed(HARNESS_DETAIL_SITE,                                \
                                            ::harness::detail::Severity::severity, expectation, \
                                            ::harness::detail::Thrown::nothing);                \
        }                                                                                       \
    } while (false)

#define HARNESS_DETAIL_NOTHROW(severity, expectation, ...)                                      \
    do {                                                                                        \
        try {                                                                                   \
            static_cast<void>(__VA_ARGS__);                                                     \
        } catch (...) {                                                                         \
            ::harness::detail::rethrow_if_stop();                                               \
            ::harness::detail::throw_failed(HARNESS_DETAIL_SITE,                                \
                                            ::harness::detail::Severity::severity, expectation, \
                                            ::harness::detail::Thrown::something);              \
        }                                                                                       \
    } while (false)

// The expression throws an exception of any type; of `Type` or a class derived from it; nothing.
#define HARNESS_CHECK_THROWS(...) HARNESS_DETAIL_THROWS(fatal, #__VA_ARGS__ " throws", __VA_ARGS__)
#define HARNESS_EXPECT_THROWS(...) \
    HARNESS_DETAIL_THROWS(recorded, #__VA_ARGS__ " throws", __VA_ARGS__)
#define HARNESS_CHECK_THROWS_AS(expression, Type) \
    HARNESS_DETAIL_THROWS_AS(fatal, #expression " throws " #Type, expression, Type)
#define HARNESS_EXPECT_THROWS_AS(expression, Type) \
    HARNESS_DETAIL_THROWS_AS(recorded, #expression " throws " #Type, expression, Type)
#define HARNESS_CHECK_NOTHROW(...) \
    HARNESS_DETAIL_NOTHROW(fatal, #__VA_ARGS__ " does not throw", __VA_ARGS__)
#define HARNESS_EXPECT_NOTHROW(...) \
    HARNESS_DETAIL_NOTHROW(recorded, #__VA_ARGS__ " does not throw", __VA_ARGS__)

// HARNESS_CONTEXT(parts...): until the end of the enclosing block, every failure on this thread
// reports the parts, joined: text as it is, other values as a comparison shows them.
#define HARNESS_CONTEXT(...)                                                                  \
    const ::harness::detail::ContextScope HARNESS_DETAIL_CAT(harness_context_, __COUNTER__) { \
        __VA_ARGS__                                                                           \
    }

// HARNESS_TEST_F(Fixture, name) or HARNESS_TEST_F(Fixture, name, marking), followed by the
// test's body, which reaches the fixture's public and protected members. Each test has a
// fixture of its own, made before its body and destroyed after it.
#define HARNESS_TEST_F(fixture, ...)                                                       \
    HARNESS_DETAIL_TEST_F(HARNESS_DETAIL_CAT(harness_fixture_test_, __COUNTER__), fixture, \
                          __VA_ARGS__)

// HARNESS_TEST_TABLE(name, cases, parameter) or HARNESS_TEST_TABLE(name, cases, parameter,
// marking), followed by the body, which reads the case's value as `parameter`. `cases` is a
// constexpr array of harness::Case; each case is an entry of its own named "name::label", and
// the marking applies to each.
#define HARNESS_TEST_TABLE(name, cases, ...)                                           \
    HARNESS_DETAIL_TABLE(HARNESS_DETAIL_CAT(harness_table_, __COUNTER__), name, cases, \
                         HARNESS_DETAIL_FIRST(__VA_ARGS__, unused),                    \
                         HARNESS_DETAIL_SECOND(__VA_ARGS__, ::harness::detail::Marking{}, unused))

// HARNESS_SET_UP_RUN() and HARNESS_TEAR_DOWN_RUN(), each followed by a body: run once in the
// harness process, before the first test of a run starts (before any worker process is made,
// so that the workers start with what it made) and after the last has ended. Several of each
// run in the order of their files and lines, the tear-downs in reverse.
#define HARNESS_SET_UP_RUN() \
    HARNESS_DETAIL_HOOK(HARNESS_DETAIL_CAT(harness_set_up_, __COUNTER__), set_up)
#define HARNESS_TEAR_DOWN_RUN() \
    HARNESS_DETAIL_HOOK(HARNESS_DETAIL_CAT(harness_tear_down_, __COUNTER__), tear_down)
