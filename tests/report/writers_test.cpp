/*
 * Tests the report layer: how time is written as text, the pretty listing and run summaries,
 * colouring, and how select_report_writer picks a writer and its colour. Each writer writes to a
 * RecordingDestination over a local vector, so a test compares the exact sequence of pieces. On a
 * destination built with Colours::shown, colour shows up in the expected pieces as markers such as
 * "<fg 2>" and "<reset>".
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "model/tally.hpp"
#include "recording_destination.hpp"
#include "report/json.hpp"
#include "report/pretty.hpp"
#include "report/select.hpp"

namespace {

struct TimeRow {
    std::uint64_t seconds;
    std::uint32_t nanos;
    const char* text;
};

TEST(FinishedIn, RoundsTheExactDoubleToHundredthsTiesToEven) {
    // Rounding starts from the binary double, not the decimal. So 0.125, which is exact, ties to
    // the even 0.12, and 0.375 ties to 0.38. The double nearest 0.995 lies just below it and gives
    // 0.99, while 0.005's lies just above and gives 0.01.
    constexpr TimeRow rows[] = {
        {0, 0, "0.00s"},           {0, 3'000'000, "0.00s"},
        {0, 5'000'000, "0.01s"},   {0, 125'000'000, "0.12s"},
        {0, 375'000'000, "0.38s"}, {75, 0, "75.00s"},
        {0, 994'999'999, "0.99s"}, {0, 995'000'000, "0.99s"},
        {0, 999'999'999, "1.00s"}, {86'400, 10'000'000, "86400.01s"},
    };
    for (const TimeRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(finished_in_text({row.seconds, row.nanos}), row.text);
    }
}

TEST(ExecTime, ShortestRoundTripInPlainDecimal) {
    // The last row needs more digits than a double holds, so its shortest round-trip form ends in
    // ...553 rather than the nanoseconds as given.
    constexpr TimeRow rows[] = {
        {0, 0, "0"},
        {0, 1, "0.000000001"},
        {0, 41'551, "0.000041551"},
        {0, 100'000, "0.0001"},
        {1, 500'000'000, "1.5"},
        {2, 0, "2"},
        {3, 141'592'653, "3.141592653"},
        {1'000'000'000'000, 0, "1000000000000"},
        {18'446'744'073, 709'551'615, "18446744073.709553"},
    };
    for (const TimeRow& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string text = exec_time_text({row.seconds, row.nanos});
        EXPECT_EQ(text, row.text);
        // Every row is checked for an exponent letter, since a tiny value like 1 ns must still
        // read 0.000000001.
        EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
    }
}

TEST(PrettyListing, CountPhrases) {
    struct Row {
        std::uint64_t tests, benchmarks;
        std::vector<std::string> pieces;
    };
    // Each count takes its own singular or plural. A blank line comes before the footer except
    // when both counts are zero, where the footer is the only piece.
    const Row rows[] = {
        {0, 0, {"0 tests, 0 benchmarks\n"}},
        {1, 1, {"\n", "1 test, 1 benchmark\n"}},
        {2, 0, {"\n", "2 tests, 0 benchmarks\n"}},
        {0, 12, {"\n", "0 tests, 12 benchmarks\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pieces.back());
        std::vector<std::string> pieces;
        PrettyListingWriter writer(std::make_unique<RecordingDestination>(pieces));
        ListingTally tally;
        tally.tests = row.tests;
        tally.benchmarks = row.benchmarks;
        ASSERT_TRUE(writer.end_listing(tally));
        EXPECT_EQ(pieces, row.pieces);
    }
}

TEST(PrettyRun, OneTestIsSingularAndFailuresSayFailed) {
    std::vector<std::string> pieces;
    PrettyWriter writer(std::make_unique<RecordingDestination>(pieces), ColourFlag::on);
    ASSERT_TRUE(writer.begin_run(1, 9));
    RunTally tally;
    tally.failed = 1;
    // The outer value of end_run says the summary was written; the inner bool is the run's result,
    // false here because one test failed.
    const auto success = writer.end_run(tally);
    ASSERT_TRUE(success);
    EXPECT_FALSE(*success);
    // The colour flag is on, but a plain destination cannot colour: the word stands alone.
    EXPECT_EQ(pieces, (std::vector<std::string>{
                          "\nrunning 1 test (shuffle seed: 9)\n", "\ntest result: ", "FAILED",
                          ". 0 passed; 1 failed; 0 ignored; 0 measured; 0 filtered out",
                          "; finished in 0.00s", "\n\n"}));
}

// On a destination with colours the status word alone goes between the colour and the
// reset: green for ok, red for FAILED, and nothing is coloured with the flag off.
TEST(PrettyRun, ColoursOnlyTheStatusWord) {
    struct Row {
        ColourFlag flag;
        std::uint64_t failed;
        std::vector<std::string> word;
    };
    const Row rows[] = {
        {ColourFlag::on, 0, {"<fg 2>", "ok", "<reset>"}},
        {ColourFlag::on, 1, {"<fg 1>", "FAILED", "<reset>"}},
        {ColourFlag::off, 0, {"ok"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.word.front());
        std::vector<std::string> pieces;
        PrettyWriter writer(
            std::make_unique<RecordingDestination>(pieces, RecordingDestination::Colours::shown),
            row.flag);
        RunTally tally;
        tally.failed = row.failed;
        ASSERT_TRUE(writer.end_run(tally));
        // Only the opening pieces are compared: the summary prefix, then the status word with
        // whatever markers surround it.
        std::vector<std::string> expected{"\ntest result: "};
        expected.insert(expected.end(), row.word.begin(), row.word.end());
        // Guards the slice below, since pieces.begin() + expected.size() must not pass the end.
        ASSERT_GE(pieces.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.begin() + expected.size()),
                  expected);
    }
}

// `always` and `never` decide alone; `auto` colours only with capture on and standard output
// a terminal, and the terminal is asked about only in that case, while the writer is built.
// The machine-readable formats carry no colour and never ask.
TEST(SelectReportWriter, ColourRuleAsksAboutTheTerminalOnlyWhenItDecides) {
    enum class Capture { on, off };
    enum class Answer { terminal, not_terminal };
    struct Row {
        ReportFormat format;
        ColorChoice choice;
        Capture capture;
        Answer answer;
        bool coloured;
        int questions;
    };
    // The terse format colours like pretty under auto. always colours even with capture off and no
    // terminal. json and junit stay plain even under always, and their question count is 0.
    constexpr Row rows[] = {
        {ReportFormat::pretty, ColorChoice::auto_, Capture::on, Answer::terminal, true, 1},
        {ReportFormat::terse, ColorChoice::auto_, Capture::on, Answer::terminal, true, 1},
        {ReportFormat::pretty, ColorChoice::auto_, Capture::on, Answer::not_terminal, false, 1},
        {ReportFormat::pretty, ColorChoice::auto_, Capture::off, Answer::terminal, false, 0},
        {ReportFormat::terse, ColorChoice::always, Capture::off, Answer::not_terminal, true, 0},
        {ReportFormat::pretty, ColorChoice::never, Capture::on, Answer::terminal, false, 0},
        {ReportFormat::json, ColorChoice::auto_, Capture::on, Answer::terminal, false, 0},
        {ReportFormat::junit, ColorChoice::always, Capture::on, Answer::terminal, false, 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("row " + std::to_string(i));
        RunSettings settings;
        settings.report_format = row.format;
        settings.color_choice = row.choice;
        settings.capture_off = row.capture == Capture::off;
        std::vector<std::string> pieces;
        int questions = 0;
        // The third argument answers whether standard output is a terminal; counting its calls
        // shows how often, and when, it was asked.
        auto writer = select_report_writer(
            settings,
            std::make_unique<RecordingDestination>(pieces, RecordingDestination::Colours::shown),
            [&] {
                ++questions;
                return row.answer == Answer::terminal;
            });
        EXPECT_EQ(questions, row.questions);
        EXPECT_TRUE(pieces.empty()) << "selecting a writer writes nothing";
        // An empty run draws out the summary, whose green marker reveals the colour setting; the
        // question count is rechecked after this to show the answer was fixed at construction.
        ASSERT_TRUE(writer->begin_run(0, std::nullopt));
        ASSERT_TRUE(writer->end_run(RunTally{}));
        EXPECT_EQ(questions, row.questions) << "asked again after the writer was built";
        // "<fg 2>" alone is enough to judge colour, because an empty tally gives a passing run
        // whose "ok" is the only coloured word.
        const bool coloured = std::find(pieces.begin(), pieces.end(), "<fg 2>") != pieces.end();
        EXPECT_EQ(coloured, row.coloured);
    }
}

// The terse run report differs from the pretty one only in its per-test lines, so a run
// without tests reads the same in both, piece for piece, colour included.
TEST(TerseRun, WritesThePrettySummary) {
    // The std::type_identity tag lets one generic lambda build either writer type. The tally gives
    // the summary non-default numbers: 3 filtered out and 1.25 s elapsed.
    auto pieces_of = [](auto writer_type) {
        std::vector<std::string> pieces;
        using Writer = typename decltype(writer_type)::type;
        Writer writer(
            std::make_unique<RecordingDestination>(pieces, RecordingDestination::Colours::shown),
            ColourFlag::on);
        EXPECT_TRUE(writer.begin_run(0, 42));
        RunTally tally;
        tally.show_output = true;
        tally.filtered_out = 3;
        tally.elapsed = {1, 250'000'000};
        EXPECT_TRUE(writer.end_run(tally));
        return pieces;
    };
    const std::vector<std::string> pretty = pieces_of(std::type_identity<PrettyWriter>{});
    EXPECT_EQ(pretty, (std::vector<std::string>{
                          "\nrunning 0 tests (shuffle seed: 42)\n", "\nsuccesses:\n",
                          "\nsuccesses:\n", "\ntest result: ", "<fg 2>", "ok", "<reset>",
                          ". 0 passed; 0 failed; 0 ignored; 0 measured; 3 filtered out",
                          "; finished in 1.25s", "\n\n"}));
    // Piece-for-piece equality also covers the colour markers, so terse colours exactly as pretty
    // does.
    EXPECT_EQ(pieces_of(std::type_identity<TerseWriter>{}), pretty);
}

}  // namespace
