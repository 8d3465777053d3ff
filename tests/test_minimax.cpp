#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/Common.h"
#include "board/StdState.h"
#include "players/Minimax.h"
#include "players/TrainerPlayer.h"
#include "tests/TestSupport.h"

namespace {

using Cells = std::vector<char>;

Cells boardOf(unsigned id) {
    const auto cells = board::cellsOf(id);
    return Cells(cells.begin(), cells.end());
}

TEST(Minimax, CountsThePositionsOfTheTrainersOwnSearch) {
    // The trainer (sign 1) to move after an opening of the other side, searched as getAction
    // does; the counted search must still be the same search, in result and in draws.
    struct Case {
        int opening;  // -1: none
        std::uint64_t positions;
    };
    const Case cases[] = {{-1, 549946}, {4, 55505}, {0, 59705}, {1, 63905}};
    unsigned int seed = 7;
    for (const Case& c : cases) {
        Cells cells(9, 0);
        if (c.opening >= 0) cells[c.opening] = 2;
        StdState a(cells), b(cells);
        seedRandom(seed);
        const auto expected = TrainerPlayer::funMax_min(&a, /*maximizing=*/true, 1, 2);
        const std::vector<int> expectedAfter = nextDraws();

        std::uint64_t visited = 0;
        seedRandom(seed);
        const auto got = minimax::search(&b, /*maximizing=*/true, 1, &visited);
        EXPECT_EQ(visited, c.positions) << "opening " << c.opening;
        EXPECT_EQ(got, expected) << "opening " << c.opening;
        EXPECT_EQ(nextDraws(), expectedAfter) << "opening " << c.opening;
        ++seed;
    }
    // A finished position is one position visited, and the counter adds to what it holds.
    StdState won({1, 1, 1, 2, 2, 0, 0, 0, 0});
    std::uint64_t visited = 10;
    minimax::search(&won, /*maximizing=*/false, 2, &visited);
    EXPECT_EQ(visited, 11u);
}

TEST(Minimax, SolvedTableIsTheTrainersChoiceOnEveryBoard) {
    // Every board, reachable or not, with either sign to move: the value is the trainer's
    // score of the position and the best moves are exactly the moves it draws among, those
    // whose child scores the best.
    for (unsigned id = 0; id < minimax::SolvedTable::kBoards; ++id) {
        const Cells cells = boardOf(id);
        for (char toMove : {char{1}, char{2}}) {
            const char other = toMove == 1 ? 2 : 1;
            StdState position(cells);
            const int value = minimax::value(cells, toMove);
            const unsigned best = minimax::bestMoves(cells, toMove);
            if (position.isTerminal()) {
                const int score =
                    TrainerPlayer::funMax_min(&position, /*maximizing=*/true, toMove, other).first;
                ASSERT_EQ(value, score) << "board id " << id << ", to move " << int(toMove);
                ASSERT_EQ(best, 0u) << "board id " << id << ", to move " << int(toMove);
                continue;
            }
            int scores[9];
            int top = -10;
            for (int cell = 0; cell < 9; ++cell) {
                if (cells[cell] != 0) continue;
                Cells next = cells;
                next[cell] = toMove;
                StdState child(next);
                scores[cell] =
                    TrainerPlayer::funMax_min(&child, /*maximizing=*/false, toMove, other).first;
                if (scores[cell] > top) top = scores[cell];
            }
            unsigned candidates = 0;
            for (int cell = 0; cell < 9; ++cell) {
                if (cells[cell] == 0 && scores[cell] == top) candidates |= 1u << cell;
            }
            ASSERT_EQ(value, top) << "board id " << id << ", to move " << int(toMove);
            ASSERT_EQ(best, candidates) << "board id " << id << ", to move " << int(toMove);
        }
    }
}

TEST(Minimax, SolvingAndLookingUpLeaveTheRandomStreamAlone) {
    seedRandom(5);
    const std::vector<int> untouched = nextDraws();
    seedRandom(5);
    std::unique_ptr<minimax::SolvedTable> fresh(new minimax::SolvedTable);
    minimax::solve(*fresh);
    minimax::value(Cells(9, 0), 1);
    minimax::bestMoves({1, 0, 0, 0, 2, 0, 0, 0, 0}, 2);
    EXPECT_EQ(nextDraws(), untouched);
}

}  // namespace
