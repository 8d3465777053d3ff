#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "analysis/BestUnbeatable.h"
#include "analysis/NoisyMinimaxPlayer.h"
#include "analysis/SparringTrainer.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "players/Minimax.h"
#include "tests/TestSupport.h"

namespace {

using Cells = std::vector<char>;

Cells cellsOf(unsigned mask) {
    Cells cells;
    for (char cell = 0; cell < 9; ++cell) {
        if (mask & (1u << cell)) cells.push_back(cell);
    }
    return cells;
}

// At a position it holds refutations for, the trainer draws whether to refute and then one of
// the refuting moves, in ascending order; elsewhere, and when the first draw says no, it plays
// exactly as the noisy minimax player of its noise, draw for draw.
TEST(SparringTrainer, RefutesWithItsShareAndIsTheNoisyMinimaxPlayerElsewhere) {
    const Cells aimed = {1, 0, 0, 0, 0, 0, 0, 0, 0};  // O to move after X's corner
    // After a corner, a best move of the pupil, so that nothing but the aim differs.
    const Cells other = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    const unsigned refuting = (1u << 3) | (1u << 7);
    for (const float q : {0.0f, 0.4f, 1.0f}) {
        for (unsigned int seed = 0; seed < 60; ++seed) {
            for (const Cells& cells : {aimed, other}) {
                analysis::SparringTrainer sparring("Sparring", 2, 0.5f, q);
                sparring.aimAt({{board::boardId(aimed), refuting}});
                analysis::NoisyMinimaxPlayer noisy("Noisy", 2, 0.5f);
                StdState position(cells);
                seedRandom(seed);
                char expected = 0;
                if (cells == aimed && rndf() < q) {
                    const Cells moves = cellsOf(refuting);
                    expected = moves[rndi(static_cast<int>(moves.size()) - 1)];
                } else {
                    expected = noisy.getAction(&position);
                }
                const std::vector<int> after = nextDraws();
                seedRandom(seed);
                EXPECT_EQ(sparring.getAction(&position), expected)
                    << "q " << q << ", seed " << seed;
                EXPECT_EQ(nextDraws(), after) << "q " << q << ", seed " << seed;
            }
        }
    }
}

// Once the pupil has played a move the best unbeatable player would not, whether it gave
// minimax value away or kept it and wins less often against random play, every later move of
// the trainer is a best one, though its noise is 1 (every other move random); a best
// unbeatable move changes nothing, and the game after a punished one starts afresh.
TEST(SparringTrainer, AfterThePupilLeavesTheBestUnbeatableMovesItPlaysBestMovesToTheEnd) {
    enum Answer { Best, KeepsTheValue, GivesValueAway };
    int punished[3] = {0, 0, 0};
    bool randomAfterBest = false, randomInTheNextGame = false;
    const Cells opening = {1, 0, 0, 0, 0, 0, 0, 0, 0};  // the pupil opens in a corner, a best move
    ASSERT_TRUE(bestunbeatable::bestMoves(board::emptyBoard()) & 1u);
    for (unsigned int seed = 0; seed < 300; ++seed) {
        seedRandom(seed);
        analysis::SparringTrainer sparring("Sparring", 2, 1.0f, 1.0f);
        Cells cells = opening;
        StdState opened(cells);
        cells[sparring.getAction(&opened)] = 2;
        if (!board::isOpen(cells.data())) continue;
        // The pupil answers with the first move of the kind this seed wants.
        const Answer wanted = static_cast<Answer>(seed % 3);
        const int value = minimax::value(cells, 1);
        const unsigned best = bestunbeatable::bestMoves(cells);
        bool answered = false;
        for (const char cell : board::freeCells(cells)) {
            Cells next = cells;
            next[cell] = 1;
            const Answer kind = (best >> cell) & 1u                 ? Best
                                : -minimax::value(next, 2) == value ? KeepsTheValue
                                                                    : GivesValueAway;
            if (kind == wanted) {
                cells = next;
                answered = true;
                break;
            }
        }
        if (!answered) continue;
        const bool punishing = wanted != Best;
        if (punishing) ++punished[wanted];
        // Then it plays its lowest free cell to the end.
        bool first = true;
        while (board::isOpen(cells.data())) {
            StdState position(cells);
            const char move = sparring.getAction(&position);
            const bool bestMove = (minimax::bestMoves(cells, 2) >> move) & 1u;
            if (punishing) {
                ASSERT_TRUE(bestMove) << "seed " << seed << ", board " << board::boardId(cells);
            } else if (first && !bestMove) {
                randomAfterBest = true;
            }
            first = false;
            cells[move] = 2;
            if (board::isOpen(cells.data())) cells[board::freeCells(cells).front()] = 1;
        }
        StdState end(cells);
        sparring.gameEnded(&end);
        StdState again(opening);
        const char reply = sparring.getAction(&again);
        if (punishing && !((minimax::bestMoves(opening, 2) >> reply) & 1u)) {
            randomInTheNextGame = true;
        }
    }
    EXPECT_GT(punished[KeepsTheValue], 0);
    EXPECT_GT(punished[GivesValueAway], 0);
    EXPECT_TRUE(randomAfterBest);
    EXPECT_TRUE(randomInTheNextGame);
}

}  // namespace
