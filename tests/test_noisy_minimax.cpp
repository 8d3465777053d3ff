#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "analysis/NoisyMinimaxPlayer.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "players/Minimax.h"
#include "players/RandomPlayer.h"
#include "players/TrainerPlayer.h"
#include "tests/TestSupport.h"

namespace {

using Cells = std::vector<char>;

// Open positions and the sign to move in them, with one, some or all moves of best value.
struct Position {
    Cells cells;
    char toMove;
};
const Position kPositions[] = {
    {Cells(9, 0), 1},                  // every cell draws
    {{1, 1, 0, 0, 2, 0, 0, 0, 0}, 2},  // only the block on 2 holds the draw
    {{1, 1, 0, 0, 2, 0, 0, 2, 0}, 1},  // 2 wins at once, 6 wins later, others do not
    {{1, 1, 0, 1, 2, 0, 0, 0, 2}, 2},  // every move loses
    {{2, 1, 0, 0, 0, 0, 0, 0, 0}, 1},  // either sign may be the one that opened
};

TEST(NoisyMinimaxPlayer, AtZeroItNeverLosesToARandomPlayerAndKeepsTheValue) {
    // Either seat, either sign opening; every move it makes keeps the trainer's score of the
    // position it faced, and it prints nothing.
    int wins = 0;
    for (unsigned int seed = 0; seed < 200; ++seed) {
        const char noisySign = seed % 2 == 0 ? 1 : 2;
        const char randomSign = noisySign == 1 ? 2 : 1;
        analysis::NoisyMinimaxPlayer noisy("Noisy", noisySign, 0.0f);
        RandomPlayer random("Random", randomSign);
        seedRandom(seed);
        Capture out;
        StdState position(Cells(9, 0));
        char toMove = (seed / 2) % 2 == 0 ? noisySign : randomSign;
        while (!position.isTerminal()) {
            char action;
            if (toMove == noisySign) {
                action = noisy.getAction(&position);
                ASSERT_EQ(position.getBoard()[action], 0) << "seed " << seed;
                Cells next = position.getBoard();
                next[action] = noisySign;
                StdState child(next);
                const int held =
                    TrainerPlayer::funMax_min(&position, /*maximizing=*/true, noisySign, randomSign)
                        .first;
                const int kept =
                    TrainerPlayer::funMax_min(&child, /*maximizing=*/false, noisySign, randomSign)
                        .first;
                ASSERT_EQ(kept, held) << "seed " << seed << ", board id " << position.getBoardId();
            } else {
                action = random.getAction(&position);
            }
            position.setCell(action, toMove);
            toMove = toMove == 1 ? 2 : 1;
        }
        EXPECT_NE(position.getWinner(), randomSign) << "seed " << seed;
        if (position.getWinner() == noisySign) ++wins;
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_GT(wins, 0);  // a random player blunders, and a best move takes the win
}

TEST(NoisyMinimaxPlayer, DrawsAreTheDocumentedOnes) {
    // Replays the documented draws by hand: a random free cell with probability p (and no
    // rndf at all when p >= 1), else one of the table's best moves, both in ascending order.
    for (float p : {0.0f, 0.3f, 1.0f, 2.0f}) {
        for (const Position& pos : kPositions) {
            Cells free, best;
            const unsigned mask = minimax::bestMoves(pos.cells, pos.toMove);
            for (char cell = 0; cell < 9; ++cell) {
                if (pos.cells[cell] == 0) free.push_back(cell);
                if (mask & (1u << cell)) best.push_back(cell);
            }
            analysis::NoisyMinimaxPlayer noisy("Noisy", pos.toMove, p);
            for (unsigned int seed = 0; seed < 40; ++seed) {
                seedRandom(seed);
                const bool explore = p >= 1 || rndf() < p;
                const Cells& from = explore ? free : best;
                const char expected = from[rndi(static_cast<int>(from.size()) - 1)];
                const std::vector<int> expectedAfter = nextDraws();
                seedRandom(seed);
                StdState position(pos.cells);
                EXPECT_EQ(noisy.getAction(&position), expected) << "p " << p << ", seed " << seed;
                EXPECT_EQ(nextDraws(), expectedAfter) << "p " << p << ", seed " << seed;
            }
        }
    }
}

TEST(NoisyMinimaxPlayer, AtOneItIsAPlainRandomPickAndIgnoresTheValues) {
    std::set<char> outsideBest;
    for (const Position& pos : kPositions) {
        const unsigned best = minimax::bestMoves(pos.cells, pos.toMove);
        analysis::NoisyMinimaxPlayer noisy("Noisy", pos.toMove, 1.0f);
        RandomPlayer random("Random", pos.toMove);
        for (unsigned int seed = 0; seed < 40; ++seed) {
            StdState position(pos.cells);
            seedRandom(seed);
            const char expected = random.getAction(&position);
            const std::vector<int> expectedAfter = nextDraws();
            seedRandom(seed);
            const char got = noisy.getAction(&position);
            EXPECT_EQ(got, expected) << "seed " << seed;
            EXPECT_EQ(nextDraws(), expectedAfter) << "seed " << seed;
            if (!(best & (1u << got))) outsideBest.insert(got);
        }
    }
    EXPECT_FALSE(outsideBest.empty());
}

}  // namespace
