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

TEST(Minimax, CountsThePositionsOfTheFullSearch) {
    // The trainer (sign 1) to move after an opening of the other side, as getAction asks; the
    // counted full search must give the trainer's result and leave the stream where it does.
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
        const auto got = minimax::fullSearch(&b, /*maximizing=*/true, 1, &visited);
        EXPECT_EQ(visited, c.positions) << "opening " << c.opening;
        EXPECT_EQ(got, expected) << "opening " << c.opening;
        EXPECT_EQ(nextDraws(), expectedAfter) << "opening " << c.opening;
        ++seed;
    }
    // A finished position is one position visited, and the counter adds to what it holds.
    StdState won({1, 1, 1, 2, 2, 0, 0, 0, 0});
    std::uint64_t visited = 10;
    minimax::fullSearch(&won, /*maximizing=*/false, 2, &visited);
    EXPECT_EQ(visited, 11u);
}

TEST(Minimax, SolvedTableIsTheFullSearchOnEveryBoard) {
    // Every board, reachable or not, with either sign to move: the value is the full search's
    // score of the position, the best moves are exactly the moves it draws among, those whose
    // child scores the best, and the draw count is how far it moves the stream.
    for (unsigned id = 0; id < minimax::SolvedTable::kBoards; ++id) {
        const Cells cells = boardOf(id);
        for (char toMove : {char{1}, char{2}}) {
            StdState position(cells);
            const int value = minimax::value(cells, toMove);
            const unsigned best = minimax::bestMoves(cells, toMove);
            const std::uint32_t draws = minimax::draws(cells, toMove);
            seedRandom(id);
            const int score = minimax::fullSearch(&position, /*maximizing=*/true, toMove).first;
            const int after = rand15();
            seedRandom(id);
            skipDraws(draws);
            ASSERT_EQ(rand15(), after) << "board id " << id << ", to move " << int(toMove);
            ASSERT_EQ(value, score) << "board id " << id << ", to move " << int(toMove);
            if (position.isTerminal()) {
                ASSERT_EQ(best, 0u) << "board id " << id << ", to move " << int(toMove);
                ASSERT_EQ(draws, 0u) << "board id " << id << ", to move " << int(toMove);
                continue;
            }
            int scores[9];
            int top = -10;
            for (int cell = 0; cell < 9; ++cell) {
                if (cells[cell] != 0) continue;
                Cells next = cells;
                next[cell] = toMove;
                StdState child(next);
                scores[cell] = minimax::fullSearch(&child, /*maximizing=*/false, toMove).first;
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

TEST(Minimax, SearchIsTheFullSearchOnEveryBoardFromEveryStreamState) {
    // Every board, reachable or not, for either sign searching and either side to move, from
    // streams seeded apart and from one already far along: the same score, the same move, and
    // the stream left at the same place. The odd rows are positions outside the solved game
    // (a cell that holds no sign, a searcher that holds none), which the search must still
    // answer as the full one does.
    std::vector<std::pair<Cells, char>> odd = {{{3, 0, 0, 0, 1, 0, 0, 0, 0}, char{1}},
                                               {{1, 3, 3, 2, 0, 3, 0, 0, 0}, char{2}},
                                               {{1, 2, 0, 0, 2, 0, 1, 0, 0}, char{3}}};
    auto agree = [](const Cells& cells, bool maximizing, char own, unsigned int seed,
                    std::uint64_t along) {
        StdState a(cells), b(cells);
        seedRandom(seed);
        skipDraws(along);
        const auto expected = minimax::fullSearch(&a, maximizing, own);
        const int next = rand15();
        seedRandom(seed);
        skipDraws(along);
        const auto got = minimax::search(&b, maximizing, own);
        return got == expected && rand15() == next;
    };
    unsigned int seed = 1;
    for (unsigned id = 0; id < minimax::SolvedTable::kBoards; ++id) {
        const Cells cells = boardOf(id);
        for (const bool maximizing : {true, false}) {
            for (const char own : {char{1}, char{2}}) {
                for (const std::uint64_t along : {0ull, 0ull, 1ull << 40}) {
                    ASSERT_TRUE(agree(cells, maximizing, own, seed++, along))
                        << "board id " << id << ", own " << int(own) << ", maximizing "
                        << maximizing << ", seed " << seed - 1;
                }
            }
        }
    }
    for (const auto& [cells, own] : odd) {
        for (const bool maximizing : {true, false}) {
            EXPECT_TRUE(agree(cells, maximizing, own, seed++, 0)) << "own " << int(own);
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
