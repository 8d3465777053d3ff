#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Console.h"
#include "base/Numbers.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "tests/TestSupport.h"

namespace {

using Cells = std::vector<char>;

TEST(StdState, BoardIdReadsCellsAsBase3WithCellZeroLowest) {
    struct Case {
        Cells cells;
        unsigned int id;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},    {{2, 2, 2, 2, 2, 2, 2, 2, 2}, 19682},
        {{0, 0, 0, 0, 0, 0, 0, 0, 1}, 6561}, {{1, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
        {{0, 2, 0, 0, 0, 0, 0, 0, 0}, 6},    {{1, 2, 1, 0, 0, 0, 0, 0, 0}, 1 + 6 + 9},
    };
    for (const Case& c : cases) {
        StdState s(c.cells);
        EXPECT_EQ(s.getBoardId(), c.id);
    }
}

TEST(StdState, DrawingIsFiveLinesOfFiveCharacters) {
    StdState example({1, 0, 2, 0, 1, 0, 0, 0, 2});
    EXPECT_EQ(example.toString(), "X| |O\n-----\n |X| \n-----\n | |O\n");
    StdState empty(Cells(9, 0));
    EXPECT_EQ(empty.toString(), " | | \n-----\n | | \n-----\n | | \n");
    EXPECT_EQ(empty.toString().size(), 30u);
}

TEST(StdState, EveryLineWinsAndNothingElseDoes) {
    for (const auto& line : board::kLines) {
        Cells cells(9, 0);
        for (int i : line) cells[i] = 1;
        StdState s(cells);
        EXPECT_TRUE(s.doesSignWin(1));
        EXPECT_FALSE(s.doesSignWin(2));
        EXPECT_TRUE(s.isTerminal());
        EXPECT_EQ(s.getWinner(), 1);
    }
    // Three marks that form no line: an L shape and a broken diagonal.
    for (const Cells& cells :
         {Cells{1, 1, 0, 1, 0, 0, 0, 0, 0}, Cells{1, 0, 0, 0, 1, 0, 0, 1, 0}}) {
        StdState s(cells);
        EXPECT_FALSE(s.doesSignWin(1));
        EXPECT_FALSE(s.isTerminal());
    }
}

TEST(StdState, SignTwoIsTestedFirstWhenBothHoldALine) {
    StdState both({1, 1, 1, 2, 2, 2, 0, 0, 0});
    EXPECT_EQ(both.getWinner(), 2);
    EXPECT_TRUE(both.isTerminal());
}

TEST(StdState, TerminalCases) {
    StdState empty(Cells(9, 0));
    EXPECT_FALSE(empty.isTerminal());
    EXPECT_EQ(empty.getWinner(), 0);
    EXPECT_EQ(empty.getActionsAvailable(), (Cells{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    StdState fullDraw({1, 2, 1, 1, 2, 2, 2, 1, 1});
    EXPECT_TRUE(fullDraw.isTerminal());
    EXPECT_EQ(fullDraw.getWinner(), 0);
    EXPECT_TRUE(fullDraw.getActionsAvailable().empty());

    // A won position still lists its empty cells.
    StdState won({2, 2, 2, 1, 1, 0, 0, 0, 1});
    EXPECT_TRUE(won.isTerminal());
    EXPECT_EQ(won.getWinner(), 2);
    EXPECT_EQ(won.getActionsAvailable(), (Cells{5, 6, 7}));
}

TEST(StdState, QueriesReturnCopiesAndSetCellChangesOneCell) {
    StdState s(Cells(9, 0));
    Cells copy = s.getBoard();
    copy[0] = 1;
    EXPECT_EQ(s.getBoard()[0], 0);
    s.setCell(4, 2);
    EXPECT_EQ(s.getBoard(), (Cells{0, 0, 0, 0, 2, 0, 0, 0, 0}));
    EXPECT_EQ(s.getBoardId(), 2u * 81u);
}

// The answers a position keeps as it goes (its id, its marks as bits) against the cells read
// afresh, for every board, built whole and built one setCell at a time, and a board with a cell
// outside 0-2, which is read from its cells.
TEST(StdState, EveryBoardAnswersAsItsCellsSay) {
    auto expectAsCells = [](StdState& s, const Cells& cells, const std::string& what) {
        const bool line2 = board::signWins(cells, 2), line1 = board::signWins(cells, 1);
        ASSERT_EQ(s.getBoardId(), board::boardId(cells)) << what;
        ASSERT_EQ(s.isTerminal(), !board::isOpen(cells.data())) << what;
        ASSERT_EQ(s.getWinner(), line2 ? 2 : (line1 ? 1 : 0)) << what;
        ASSERT_EQ(s.getActionsAvailable(), board::freeCells(cells)) << what;
        std::array<char, board::kCells> free;
        const Cells listed(free.begin(), free.begin() + s.freeCells(free));
        ASSERT_EQ(listed, board::freeCells(cells)) << what;
        console::Line drawn;
        s.draw(drawn);
        ASSERT_EQ(drawn.view(), s.toString()) << what;
        ASSERT_EQ(s.toString(), board::draw(cells)) << what;
    };
    for (unsigned int id = 0; id < board::kBoardIds; ++id) {
        const auto digits = board::cellsOf(id);
        const Cells cells(digits.begin(), digits.end());
        StdState whole(cells);
        expectAsCells(whole, cells, "board " + std::to_string(id));
        // From a full board of 2s, so that every cell is changed, some to 0.
        StdState stepped(Cells(9, 2));
        for (int cell = 0; cell < board::kCells; ++cell) stepped.setCell(cell, cells[cell]);
        expectAsCells(stepped, cells, "board " + std::to_string(id) + " by setCell");
    }
    const Cells odd = {1, 1, 3, 2, 2, 2, 0, 0, 0};
    StdState s(odd);
    EXPECT_EQ(s.getWinner(), 2);
    EXPECT_TRUE(s.isTerminal());
    EXPECT_EQ(s.getBoardId(), board::boardId(odd));
}

TEST(Common, PowuiIsUnsignedPowerThatWraps) {
    EXPECT_EQ(powui(3, 0), 1u);
    EXPECT_EQ(powui(3, 9), 19683u);
    EXPECT_EQ(powui(0, 0), 1u);
    EXPECT_EQ(powui(2, 32), 0u);
    EXPECT_EQ(powui(3, 21), 1870418611u);  // 3^21 mod 2^32
}

TEST(Common, RandomValuesFollowTheDivisionBy32767) {
    // Replays single draws: each value must be the formula applied to the raw draw.
    for (unsigned int seed = 0; seed < 2000; ++seed) {
        seedRandom(seed);
        const int r = rand15();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
        seedRandom(seed);
        EXPECT_EQ(rndf(), static_cast<float>(r / 32767.0));
        for (int n : {0, 1, 8, 100}) {
            seedRandom(seed);
            const int expected = r == 32767 ? n : static_cast<int>(r / 32767.0 * (n + 1));
            EXPECT_EQ(rndi(n), expected);
        }
    }
}

TEST(Common, RandomEndsAreReachable) {
    seedForNextDraw(0);
    EXPECT_EQ(rndf(), 0.0f);
    seedForNextDraw(32767);
    EXPECT_EQ(rndf(), 1.0f);
    seedForNextDraw(32767);
    EXPECT_EQ(rndi(8), 8);
    seedForNextDraw(32766);
    EXPECT_EQ(rndi(8), 8);  // 32766 / 32767 * 9 = 8.9997: n's own share
    seedRandom(7);
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(rndi(0), 0);
    // Huge bounds neither overflow nor leave the range.
    seedForNextDraw(32767);
    EXPECT_EQ(rndi(2147483647), 2147483647);
}

TEST(Common, DrawsAreSplitMix64AndASkipLandsWhereTheDrawsWould) {
    // The top 15 bits of SplitMix64's published first outputs for the state 1234567: a seed
    // keeps meaning the same stream, so that recorded runs can be replayed.
    const unsigned long long published[] = {6457827717110365317ull, 3203168211198807973ull,
                                            9817491932198370423ull, 4593380528125082431ull,
                                            16408922859458223821ull};
    seedRandom(1234567);
    for (const unsigned long long value : published) {
        EXPECT_EQ(rand15(), static_cast<int>(value >> 49));
    }
    // Skipping n draws leaves the stream where n draws do, for small and large n, and a skip
    // of 0 changes nothing.
    for (const unsigned long long n : {0ull, 1ull, 2ull, 37ull, 294777ull}) {
        seedRandom(9);
        for (unsigned long long i = 0; i < n; ++i) rand15();
        const std::vector<int> after = nextDraws();
        seedRandom(9);
        skipDraws(n);
        EXPECT_EQ(nextDraws(), after) << "n = " << n;
    }
    seedRandom(9);
    skipDraws(1ull << 40);
    skipDraws(1ull << 40);
    const std::vector<int> twice = nextDraws();
    seedRandom(9);
    skipDraws(1ull << 41);
    EXPECT_EQ(nextDraws(), twice);
}

TEST(Common, AStreamPutBackDrawsOnFromWhereItStood) {
    // A seeded stream stands at its seed, so an object may keep a seed as its stream's state.
    seedRandom(42);
    EXPECT_EQ(streamState(), 42u);
    rand15();
    rand15();
    const std::uint64_t saved = streamState();
    const std::vector<int> after = nextDraws();
    // Other draws in between, even another seed's, do not move the stream put back.
    seedRandom(5);
    rand15();
    setStreamState(saved);
    EXPECT_EQ(nextDraws(), after);
}

TEST(Common, SeedReplaysAndThreadsHaveTheirOwnStreams) {
    seedRandom(42);
    std::vector<int> first;
    for (int i = 0; i < 16; ++i) first.push_back(rand15());
    seedRandom(42);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rand15(), first[i]);

    // Seeding one thread leaves another's stream alone.
    seedRandom(42);
    std::thread other([] { seedRandom(1); });
    other.join();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(rand15(), first[i]);

    // Unseeded threads draw distinct streams.
    std::vector<int> a, b;
    std::thread ta([&] {
        for (int i = 0; i < 16; ++i) a.push_back(rand15());
    });
    std::thread tb([&] {
        for (int i = 0; i < 16; ++i) b.push_back(rand15());
    });
    ta.join();
    tb.join();
    EXPECT_NE(a, b);
    EXPECT_NE(workerSeed(0), workerSeed(1));
}

TEST(Common, WriteLineWritesOneWholeLine) {
    std::ostringstream out;
    writeLine(out, "abc");
    writeLine(out, "");
    EXPECT_EQ(out.str(), "abc\n\n");
    EXPECT_EQ(numbers::formatNumber(0.563585f), "0.563585");
    EXPECT_EQ(numbers::formatNumber(1.0), "1");
    EXPECT_EQ(numbers::formatNumber(0.0), "0");
    EXPECT_EQ(numbers::formatNumber(static_cast<float>(1 / 32767.0)), "3.05185e-05");
}

}  // namespace
