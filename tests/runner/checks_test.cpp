// The checks of the public header, run on this thread as the body of a test: what each one
// records in the test's context and reports, and how values and context scopes are shown.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <harness/harness.hpp>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "runner/test_context.hpp"

namespace labels {

// Has only a harness_show overload, which value_of finds for it.
struct Shown {
    int id;
};
inline auto harness_show(const Shown& value) -> std::string {
    return "shown #" + std::to_string(value.id);
}

// Has only a stream operator, which becomes its shown text.
struct Streamed {
    int id;
};
inline auto operator<<(std::ostream& out, const Streamed& value) -> std::ostream& {
    return out << "streamed #" << value.id;
}

// Found only by argument-dependent lookup.
struct Friendly {
    // Declared only inside the class, so it is reachable only through argument-dependent lookup.
    friend auto operator<<(std::ostream& out, const Friendly&) -> std::ostream& {
        return out << "a hidden friend";
    }
};

// Both: the customisation point is the one tests use.
struct Both {};
// Returns a const char*, not a string, and still wins over the operator<< beside it.
inline auto harness_show(const Both&) -> const char* {
    return "by harness_show";
}
inline auto operator<<(std::ostream& out, const Both&) -> std::ostream& {
    return out << "by operator<<";
}
// Always false, so HARNESS_EXPECT_NE on two Both values fails and both sides must be shown.
inline auto operator!=(const Both&, const Both&) -> bool {
    return false;
}

// Has no text form of its own, so it is shown as its bytes in memory. With a = 0x0102 and b =
// 0xA0B0 on a little-endian machine, that is <02 01 B0 A0>.
struct Plain {
    std::uint16_t a, b;
};

enum class Named { one = 1 };
// A streamable enum is shown by its stream text, while Unnamed below falls back to its underlying
// number, 2.
inline auto operator<<(std::ostream& out, Named) -> std::ostream& {
    return out << "Named::one";
}
enum class Unnamed { two = 2 };

}  // namespace labels

namespace {

// The body of a test on this thread: its failures are recorded in `context` and their reports
// collected in `reports`.
class InATest : public ::testing::Test, private ReportSink {
protected:
    // Installs this fixture's context as the thread's context, with reports sent to write_report,
    // so the harness checks in a test body record into fields the test can read.
    InATest() {
        context.name = "unit::test";
        context.report_to = this;
        set_thread_context(&context);
    }
    // Clears the thread's pointer so that nothing later on this thread reaches the destroyed
    // context.
    ~InATest() override { set_thread_context(nullptr); }

    // Runs a body as the runner does: a fatal failure ends it with TestFailure.
    static auto run(const std::function<void()>& body) -> bool {
        try {
            body();
        } catch (const TestFailure&) {
            return false;
        }
        return true;
    }

    TestContext context;
    std::string reports;

private:
    void write_report(std::string_view bytes) override { reports.append(bytes); }
};

auto shown(const harness::detail::Value& value) -> std::string {
    return value_text(value);
}

// The search restarts one past each match, so overlapping matches count: "aaa" holds "aa" twice.
auto count(const std::string& text, std::string_view part) -> std::size_t {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

TEST_F(InATest, RecordedFailuresGoOnAndTheFirstGivesTheEnding) {
    bool went_on = false;
    EXPECT_TRUE(run([&] {
        HARNESS_EXPECT_EQ(1 + 1, 3);
        HARNESS_EXPECT(false);
        HARNESS_EXPECT_GT(1, 0);  // holds: no report
        went_on = true;
    }));
    EXPECT_TRUE(went_on);
    EXPECT_EQ(context.ending, Ending::check);
    EXPECT_EQ(context.message, "check failed: 1 + 1 == 3\n  left: 2\n right: 3");
    // Both non-fatal failures are reported, in order, and neither carries the note a panic adds.
    EXPECT_EQ(count(reports, ") failed a check at "), 2u) << reports;
    EXPECT_LT(reports.find("1 + 1 == 3"), reports.find("check failed: false"));
    EXPECT_EQ(reports.find("note: run with"), std::string::npos) << reports;

    // A fatal check after them stops the test, reports as a panic, and leaves the ending alone.
    EXPECT_FALSE(run([] { HARNESS_CHECK_LE(2, 1); }));
    EXPECT_EQ(count(reports, ") panicked at "), 1u);
    EXPECT_NE(reports.find("check failed: 2 <= 1\n  left: 2\n right: 1\nnote: run with"),
              std::string::npos);
    EXPECT_EQ(context.message, "check failed: 1 + 1 == 3\n  left: 2\n right: 3");
}

TEST_F(InATest, NearHoldsForEqualValuesAndWithinANonNegativeTolerance) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        long double left, right, tolerance;
        bool holds;
    };
    const Row rows[] = {
        {1.0, 1.0, 0.0, true},
        {1.0, 1.5, 0.5, true},
        {1.5, 1.0, 0.5, true},
        {1.0, 1.5000001, 0.5, false},
        {1.0, 1.0, -1.0, false},
        {1.0, 1.0, kNan, false},
        {kNan, kNan, kInf, false},
        {1.0, kNan, kInf, false},
        {kInf, kInf, 0.0, true},
        {-kInf, -kInf, 0.0, true},
        {kInf, -kInf, kInf, true},
        {kInf, 0.0, kInf, true},
        {kInf, DBL_MAX, DBL_MAX, false},
        // The difference of the largest doubles does not overflow in long double.
        {-DBL_MAX, DBL_MAX, DBL_MAX, false},
        {-DBL_MAX, DBL_MAX, 2.0L * DBL_MAX, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<double>(row.left)) + " " +
                     std::to_string(static_cast<double>(row.right)) + " " +
                     std::to_string(static_cast<double>(row.tolerance)));
        // The ending changes only on failure, so each row starts from none to tell whether its own
        // check held.
        context.ending = Ending::none;
        HARNESS_EXPECT_NEAR(row.left, row.right, row.tolerance);
        // NaN in any place never holds, nor does a negative tolerance. Equal infinities hold even
        // at zero tolerance, and an infinite tolerance covers any pair that includes an infinity.
        EXPECT_EQ(context.ending == Ending::none, row.holds) << reports;
    }
    // Whole numbers keep every bit: 2^63 - 1 and 2^63 - 2 are one apart.
    context.ending = Ending::none;
    HARNESS_EXPECT_NEAR(INT64_MAX, INT64_MAX - 1, 1);
    EXPECT_EQ(context.ending, Ending::none);
    // Half a unit is too tight for a difference of 1. The message shows the expression text as
    // written, then the diff and limit lines.
    HARNESS_EXPECT_NEAR(INT64_MAX, INT64_MAX - 1, 0.5f);
    EXPECT_EQ(context.message,
              "check failed: |INT64_MAX - INT64_MAX - 1| <= 0.5f\n  left: 9223372036854775807\n "
              "right: 9223372036854775806\n  diff: 1\n limit: 0.5");
}

struct Custom {};

TEST_F(InATest, ExceptionChecksHoldOrShowWhatWasThrown) {
    struct Row {
        const char* what;
        std::function<void()> check;
        const char* message;  // empty: the check holds
    };
    // The message is checked for every row, so a passing check must also leave it empty after the
    // reset above.
    const Row rows[] = {
        {"throws, and does", [] { HARNESS_EXPECT_THROWS(throw 1); }, ""},
        {"throws, but does not", [] { HARNESS_EXPECT_THROWS(std::string("a")); },
         "check failed: std::string(\"a\") throws\n threw: nothing"},
        {"throws a base class",
         [] { HARNESS_EXPECT_THROWS_AS(throw std::out_of_range("x"), std::logic_error); }, ""},
        {"throws another class",
         [] { HARNESS_EXPECT_THROWS_AS(throw std::runtime_error("bad"), std::logic_error); },
         "check failed: throw std::runtime_error(\"bad\") throws std::logic_error\n threw: "
         "std::runtime_error: bad"},
        {"throws as, but nothing", [] { HARNESS_EXPECT_THROWS_AS((void)0, int); },
         "check failed: (void)0 throws int\n threw: nothing"},
        {"nothrow, and none", [] { HARNESS_EXPECT_NOTHROW(std::to_string(1)); }, ""},
        {"nothrow, but a class of no standard base", [] { HARNESS_EXPECT_NOTHROW(throw Custom{}); },
         "check failed: throw Custom{} does not throw\n threw: (anonymous namespace)::Custom"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        context.ending = Ending::none;
        context.message.clear();
        // Every row uses the non-fatal form, so even a failing check lets run return true and only
        // the message differs.
        EXPECT_TRUE(run(row.check));
        EXPECT_EQ(context.message, row.message);
    }
}

// The stop of a failed fatal check is no exception to these checks: it passes through them
// and stops the test, whatever they expected.
TEST_F(InATest, AFatalCheckInsideAnExceptionCheckStopsTheTest) {
    // HARNESS_CHECK throws TestFailure when it fails, which is what each check below receives.
    const auto fails = [] { HARNESS_CHECK(1 > 2); };
    const std::function<void()> checks[] = {
        [&] { HARNESS_CHECK_THROWS(fails()); },
        [&] { HARNESS_EXPECT_THROWS(fails()); },
        [&] { HARNESS_EXPECT_THROWS_AS(fails(), std::exception); },
        [&] { HARNESS_EXPECT_NOTHROW(fails()); },
    };
    for (const auto& check : checks) {
        context.ending = Ending::none;
        reports.clear();
        EXPECT_FALSE(run(check));
        EXPECT_EQ(context.message, "check failed: 1 > 2");
        // Exactly one report shows that no check turns the stop into a second failure of its own,
        // whether it expected a throw or forbade one.
        EXPECT_EQ(count(reports, "check failed"), 1u) << reports;
    }
}

// A thread cancelled inside an exception check unwinds to its end, as it would elsewhere.
TEST_F(InATest, ExceptionChecksLetACancellationThrough) {
    // With glibc, cancellation unwinds the stack through a forced-unwind exception that must not
    // be swallowed. Finishing with PTHREAD_CANCELED shows the check let it pass.
    pthread_t thread{};
    const auto body = [](void*) -> void* {
        HARNESS_EXPECT_THROWS([] {
            for (;;) {
                ::pthread_testcancel();
                ::usleep(1000);
            }
        }());
        return nullptr;
    };
    ASSERT_EQ(::pthread_create(&thread, nullptr, body, nullptr), 0);
    ASSERT_EQ(::pthread_cancel(thread), 0);
    void* result = nullptr;
    ASSERT_EQ(::pthread_join(thread, &result), 0);
    EXPECT_EQ(result, PTHREAD_CANCELED);
}

TEST(Values, AreShownByTheirOwnTextFirst) {
    using harness::detail::value_of;
    EXPECT_EQ(shown(value_of(labels::Shown{7})), "shown #7");
    EXPECT_EQ(shown(value_of(labels::Streamed{8})), "streamed #8");
    EXPECT_EQ(shown(value_of(labels::Friendly{})), "a hidden friend");
    EXPECT_EQ(shown(value_of(labels::Both{})), "by harness_show");
    EXPECT_EQ(shown(value_of(labels::Named::one)), "Named::one");
    EXPECT_EQ(shown(value_of(labels::Unnamed::two)), "2");
    // Byte order in the expected text assumes a little-endian machine.
    EXPECT_EQ(shown(value_of(labels::Plain{0x0102, 0xA0B0})), "4-byte object <02 01 B0 A0>");
    // Text keeps its quoted form although the standard library streams it too.
    EXPECT_EQ(shown(value_of(std::string("a\tb"))), "\"a\\tb\"");
    EXPECT_EQ(shown(value_of('x')), "'x'");
}

TEST_F(InATest, ComparisonsOfUsersTypesShowBothValues) {
    // The message shows both sides through harness_show, not operator<<, although both exist.
    HARNESS_EXPECT_NE(labels::Both{}, labels::Both{});
    EXPECT_EQ(context.message,
              "check failed: labels::Both{} != labels::Both{}\n  left: by "
              "harness_show\n right: by harness_show");
}

TEST(Context, ScopesNestCopyTheirPartsAndClose) {
    EXPECT_EQ(context_lines(), "");
    {
        std::string name = "alpha";
        HARNESS_CONTEXT("table ", name);
        // The context line below still reads alpha, so the scope copied its parts when it opened.
        name = "changed";
        {
            const char* nothing = nullptr;
            // Each part is shown as a checked value would be: the char quoted, the Shown value by
            // harness_show, and the null pointer as nullptr.
            HARNESS_CONTEXT("row ", 3, ", ", 'c', ", ", 2.5, ", ", labels::Shown{1}, ", ", nothing);
            EXPECT_EQ(context_lines(),
                      "\ncontext: table alpha\ncontext: row 3, 'c', 2.5, shown #1, nullptr");
        }
        EXPECT_EQ(context_lines(), "\ncontext: table alpha");
    }
    EXPECT_EQ(context_lines(), "");
}

TEST_F(InATest, FailuresInsideAScopeReportIt) {
    EXPECT_FALSE(run([] {
        HARNESS_CONTEXT("case ", 2);
        // harness::fail stops the test, and its message gets the open scope's context line
        // appended before unwinding closes the scope.
        harness::fail("stopped");
    }));
    EXPECT_EQ(context.message, "stopped\ncontext: case 2");
    EXPECT_EQ(context_lines(), "") << "the scope closes as the stop unwinds it";
}

}  // namespace
