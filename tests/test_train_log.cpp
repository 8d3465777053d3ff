// The lines train writes about its course and curve reads back, train's advice after a run
// that was not certified, and curve's CSV and chart of those lines.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "service/Lines.h"
#include "service/TrainLog.h"
#include "tools/curve/CurveChart.h"
#include "tools/curve/CurveShares.h"
#include "tools/train/TrainProgress.h"

namespace {

using trainlog::Check;

// The worst outcomes are numbers, -1 for a loss and 0 for a draw. The shares are per cent in the
// order wins, draws, losses: first those of the learner moving first, then those of it moving
// second.
Check check(long long games, int first, int second, unsigned long reached, unsigned long suboptimal,
            Check::Shares a, Check::Shares b) {
    Check c;
    c.games = games;
    c.worstFirst = first;
    c.worstSecond = second;
    c.reached = reached;
    c.suboptimal = suboptimal;
    c.first = a;
    c.second = b;
    return c;
}

// The checks of the whole of `log`, in order.
std::vector<Check> read(const std::string& log) {
    // One reader takes the whole log, because a check spans two lines and the reader has to
    // remember the first until the second arrives.
    std::istringstream in(log);
    trainlog::Reader reader;
    for (std::string line; lines::read(in, line);) reader.feed(line);
    return reader.checks();
}

// A final newline adds no empty line at the end, so a written check gives exactly two entries. The
// newlines themselves are gone and must be put back when a log is rebuilt from the pieces.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void expectSame(const Check& got, const Check& want) {
    EXPECT_EQ(got.games, want.games);
    EXPECT_EQ(got.worstFirst, want.worstFirst);
    EXPECT_EQ(got.worstSecond, want.worstSecond);
    EXPECT_EQ(got.reached, want.reached);
    EXPECT_EQ(got.suboptimal, want.suboptimal);
    // The loop compares the shares of moving first, then those of moving second. The shares in
    // these tests have at most two decimals, which is what the log prints, so reading them back
    // loses nothing.
    for (const auto& [g, w] : {std::pair{got.first, want.first}, {got.second, want.second}}) {
        EXPECT_DOUBLE_EQ(g.wins, w.wins);
        EXPECT_DOUBLE_EQ(g.draws, w.draws);
        EXPECT_DOUBLE_EQ(g.losses, w.losses);
    }
}

TEST(TrainLog, ChecksAreWrittenWithin80ColumnsAndReadBackWhole) {
    const Check cases[] = {
        check(0, -1, -1, 220, 65, {87.5, 1.56, 10.94}, {55.87, 2.54, 41.59}),
        check(35000, 0, 0, 426, 1, {98.7, 1.3, 0}, {91.64, 8.36, 0}),
        // The widest: nine-digit games, four-digit counts, three shares of five characters.
        check(999999999, -1, 1, 9999, 9999, {33.33, 33.33, 33.34}, {33.33, 33.34, 33.33}),
        check(7, 1, 0, 1, 0, {100, 0, 0}, {0, 100, 0}),
    };
    for (const Check& c : cases) {
        SCOPED_TRACE(c.games);
        const std::string written = trainlog::lines(c);
        const std::vector<std::string> lines = linesOf(written);
        // This has to stop the test on failure, as does the size check further down: back[0] would
        // not exist if the reader had found no check.
        ASSERT_EQ(lines.size(), 2u) << written;
        for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
        const std::vector<Check> back = read(written);
        ASSERT_EQ(back.size(), 1u) << written;
        expectSame(back[0], c);
    }
    // The exact text is pinned because the reader accepts nothing else: two blanks between the
    // groups, and two decimals even where the value needs fewer, such as 98.7 written as 98.70.
    EXPECT_EQ(trainlog::lines(cases[1]),
              "games 35000  worst first draw, second draw  reached 426  not optimal 1\n"
              "  vs random, exact % W/D/L: first 98.70/1.30/0.00, second 91.64/8.36/0.00\n");
}

TEST(TrainLog, OnlyBothLinesOfACheckAsWrittenMakeOne) {
    // The two checks differ in their number of games, so the numbers read back tell which of them
    // survived. The cuts below also rely on this one having a four-digit number.
    const Check a = check(2500, -1, -1, 481, 58, {97.4, 1.3, 1.3}, {64.44, 11.22, 24.34});
    const Check b = check(5000, 0, -1, 544, 58, {98.18, 1.82, 0}, {72.38, 10.16, 17.46});
    const std::string la = trainlog::lines(a), lb = trainlog::lines(b);
    const std::string firstOfA = linesOf(la)[0] + "\n", secondOfA = linesOf(la)[1] + "\n";
    struct Case {
        const char* what;
        std::string log;
        std::vector<long long> games;
    };
    // The cuts count characters of the first line: "games 2500" is 10 long, "games 2500  worst" is
    // 17, and 28 lies just behind the first outcome. Each damaged line thus differs from a good
    // one in a single detail. A blank line between the halves parts them, and a new first line
    // replaces one still waiting for its second.
    const Case cases[] = {
        {"two checks among other lines",
         "seed 1: --seed 1 and the same options replay this run\n" + la + lb +
             "certified: no; games 5000, 0.08 s, 62747/s\n",
         {2500, 5000}},
        {"lines ending in CR LF",
         firstOfA.substr(0, firstOfA.size() - 1) + "\r\n" + secondOfA,
         {2500}},
        {"a first line without its second", firstOfA + "\n" + secondOfA + lb, {5000}},
        {"a second line without its first", secondOfA + lb, {5000}},
        {"a first line followed by another check", firstOfA + lb, {5000}},
        {"a leading zero", "games 02500" + firstOfA.substr(10) + secondOfA, {}},
        {"one blank less", "games 2500 worst" + firstOfA.substr(17) + secondOfA, {}},
        {"an unknown outcome",
         "games 2500  worst first lost" + firstOfA.substr(28) + secondOfA,
         {}},
        {"a share with one decimal",
         firstOfA + "  vs random, exact % W/D/L: first 97.4/1.30/1.30, "
                    "second 64.44/11.22/24.34\n",
         {}},
        {"something after the last count",
         firstOfA.substr(0, firstOfA.size() - 1) + " more\n" + secondOfA,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<long long> games;
        // The number of games is enough to identify a check here; its other fields are compared in
        // the round trip test above.
        for (const Check& got : read(c.log)) games.push_back(got.games);
        EXPECT_EQ(games, c.games);
    }
}

TEST(TrainAdvice, SuggestsWhatTheSettingsMakeLikely) {
    struct Case {
        const char* what;
        // A plain function pointer suffices because the lambdas capture nothing. Each starts from
        // default settings, which are the recipe, and changes only what its case is about.
        void (*set)(train::TrainSettings&);
        std::vector<std::string> expected;  // a word of each suggestion after "more games"
        bool certified = false;             // unbeatable, short of the best
    };
    const Case cases[] = {
        {"the recipe", [](train::TrainSettings&) {}, {}},
        {"the recipe, certified", [](train::TrainSettings&) {}, {"--until certified"}, true},
        {"the noisy minimax player, certified",
         [](train::TrainSettings& s) { s.opponent = namedplayers::Kind::Noisy; },
         {"punishes wins given away", "--until certified"},
         true},
        {"another noise, certified",
         [](train::TrainSettings& s) { s.noise = 0.7f; },
         {"measured recipe", "--until certified"},
         true},
        {"the random player",
         [](train::TrainSettings& s) { s.opponent = namedplayers::Kind::Random; },
         {"random play lets"}},
        {"noisy:1 is random play",
         [](train::TrainSettings& s) {
             // At noise 1 the noisy player gets the advice meant for the random player, so the
             // noise decides here and not the kind alone.
             s.opponent = namedplayers::Kind::Noisy;
             s.noise = 1;
         },
         {"random play lets"}},
        {"the minimax trainer",
         [](train::TrainSettings& s) {
             // Noise 0 is the other end: the player then never errs, and the advice is the one
             // about minimax.
             s.opponent = namedplayers::Kind::Noisy;
             s.noise = 0;
         },
         {"minimax never errs"}},
        {"the noisy minimax player",
         [](train::TrainSettings& s) {
             s.opponent = namedplayers::Kind::Noisy;
             // The same 0.45 with the default opponent brings the advice about the measured
             // recipe. Here only the opponent is mentioned, since the count below allows a single
             // suggestion.
             s.noise = 0.45f;
         },
         {"--opponent sparring:1, plays"}},
        {"another noise", [](train::TrainSettings& s) { s.noise = 0.45f; }, {"measured recipe"}},
        {"rare checks", [](train::TrainSettings& s) { s.chunk = 2500; }, {"--chunk 500"}},
        {"frequent checks are fine", [](train::TrainSettings& s) { s.chunk = 100; }, {}},
        {"one seat only", [](train::TrainSettings& s) { s.second = 1; }, {"--second 0.9 (now 1)"}},
        {"a high learning rate",
         [](train::TrainSettings& s) { s.alfa = 0.5f; },
         {"--alfa 0.2 (now 0.5)"}},
        {"no learning at all",
         [](train::TrainSettings& s) { s.alfa = 0; },
         {"at --alfa 0 nothing"}},
        {"a low learning rate is fine", [](train::TrainSettings& s) { s.alfa = 0.1f; }, {}},
        {"SARSA",
         [](train::TrainSettings& s) { s.learner = namedplayers::Kind::Sarsa; },
         {"--learner q"}},
        {"everything at once",
         [](train::TrainSettings& s) {
             // Four settings are off, so five steps are expected: more games, then the opponent,
             // the second seat, the learning rate and the learner, in that order.
             s.opponent = namedplayers::Kind::Random;
             s.second = 0;
             s.alfa = 0.9f;
             s.learner = namedplayers::Kind::Sarsa;
         },
         {"random play lets", "--second 0.9 (now 0)", "(now 0.9)", "--learner q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        train::TrainSettings settings;
        c.set(settings);
        const std::vector<std::string> steps = train::nextSteps(settings, c.certified);
        // The exact count makes an unwanted suggestion fail too, and it guards the indexing below.
        // The extra one is the advice to play more games, which comes first in each case.
        ASSERT_EQ(steps.size(), c.expected.size() + 1);
        EXPECT_EQ(steps[0].rfind("more games: ", 0), 0u) << steps[0];
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NE(steps[i + 1].find(c.expected[i]), std::string::npos) << steps[i + 1];
        }
        // Two columns of the 80 are held back, so a step may have at most 78 characters.
        for (const std::string& step : steps) EXPECT_LE(step.size() + 2, 80u) << step;
    }
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count separately:
    // "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

TEST(CurveChecks, CsvHasARowPerCheckWithSharesAsFractions) {
    const std::vector<Check> checks = {
        check(0, -1, -1, 220, 65, {87.5, 1.56, 10.94}, {55.87, 2.54, 41.59}),
        check(2500, 0, 0, 426, 1, {98.7, 1.3, 0}, {91.64, 8.36, 0})};
    // Per cent become fractions with four decimals, so 1.56 turns into 0.0156 and both decimals of
    // the log are kept. The outcomes are written as words.
    std::ostringstream out;
    curve::writeChecksCsv(out, checks);
    EXPECT_EQ(out.str(),
              "games,reached,not_optimal,worst_first,worst_second,wins_first,draws_first,"
              "losses_first,wins_second,draws_second,losses_second\n"
              "0,220,65,loss,loss,0.8750,0.0156,0.1094,0.5587,0.0254,0.4159\n"
              "2500,426,1,draw,draw,0.9870,0.0130,0.0000,0.9164,0.0836,0.0000\n");
}

TEST(CurveChecks, ChartDrawsEveryCheckOnFiveLinesAndMarksACertifiedEnd) {
    // The second check counts as certified because neither of its worst outcomes is a loss. Its
    // one move that is not optimal does not prevent that.
    const Check beaten = check(0, -1, -1, 220, 65, {87.5, 1.56, 10.94}, {55.87, 2.54, 41.59});
    const Check held = check(5000, 0, 0, 426, 1, {98.7, 1.3, 0}, {91.64, 8.36, 0});
    // Without checks there is nothing to draw, and the result is an empty text rather than an
    // empty chart.
    EXPECT_EQ(curve::renderChecksSvg({}, "t.log"), "");
    struct Case {
        std::vector<Check> checks;
        bool certified;
    };
    for (const Case& c : {Case{{beaten}, false}, Case{{beaten, held}, true},
                          Case{{beaten, beaten, beaten}, false}}) {
        SCOPED_TRACE(c.checks.size());
        const std::string svg = curve::renderChecksSvg(c.checks, "t.log");
        EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
        // The closing tag and its newline are 7 characters.
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
        EXPECT_EQ(count(svg, "<polyline"), 5u);
        // Each of the five lines has a dot per check, so two checks give 10 circles. With a single
        // check the lines are still written, and the dots mark its values.
        EXPECT_EQ(count(svg, "<circle"), 5 * c.checks.size());
        EXPECT_EQ(count(svg, ">certified</text>"), c.certified ? 1u : 0u);
        for (const char* name : {"wins, first", "losses, second", "not optimal"}) {
            EXPECT_NE(svg.find(name), std::string::npos) << name;
        }
        // The caption counts the checks and uses the singular for one: "1 check, " but "3 checks,
        // ".
        EXPECT_NE(svg.find(std::to_string(c.checks.size()) +
                           (c.checks.size() == 1 ? " check, " : " checks, ")),
                  std::string::npos);
    }
}

}  // namespace
