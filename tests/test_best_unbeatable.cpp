#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "analysis/BestUnbeatable.h"
#include "analysis/FrozenPolicy.h"
#include "board/StdState.h"
#include "learning/Table.h"
#include "players/Minimax.h"

namespace {

using Cells = std::vector<char>;

// One policy's result from a position: wins, draws and losses in whole parts, and its worst
// outcome against any opponent; `first` the policy's first move.
struct Result {
    std::uint32_t wins = 0, draws = 0, losses = 0;
    int worst = 1;
    int first = -1;
};

bool over(const Cells& cells) {
    return board::signWins(cells, 1) || board::signWins(cells, 2) ||
           board::freeCells(cells).empty();
}

std::uint32_t partsOf(const Cells& cells, bool policyToMove) {
    std::uint32_t parts = 1;
    for (int n = static_cast<int>(board::freeCells(cells).size()) - (policyToMove ? 1 : 0); n >= 1;
         n -= 2) {
        parts *= static_cast<std::uint32_t>(n);
    }
    return parts;
}

// Every policy from `cells`, one result each, written out in full: at the policy's turn each
// move with each policy after it, at the opponent's turn every combination of one policy per
// reply. Nothing is pruned or taken as best, so the best can be read off the list.
std::vector<Result> everyPolicy(Cells& cells, bool policyToMove) {
    if (over(cells)) {
        Result r;
        const std::uint32_t parts = partsOf(cells, policyToMove);
        if (board::signWins(cells, learning::kAgentSign)) {
            r.wins = parts;
        } else if (board::signWins(cells, learning::kOpponentSign)) {
            r.losses = parts;
            r.worst = -1;
        } else {
            r.draws = parts;
            r.worst = 0;
        }
        return {r};
    }
    std::vector<Result> all;
    if (policyToMove) {
        for (const char cell : board::freeCells(cells)) {
            cells[cell] = learning::kAgentSign;
            for (Result r : everyPolicy(cells, false)) {
                r.first = cell;
                all.push_back(r);
            }
            cells[cell] = 0;
        }
        return all;
    }
    all.push_back(Result{});
    for (const char cell : board::freeCells(cells)) {
        cells[cell] = learning::kOpponentSign;
        const std::vector<Result> replies = everyPolicy(cells, true);
        cells[cell] = 0;
        std::vector<Result> combined;
        for (const Result& sofar : all) {
            for (const Result& r : replies) {
                combined.push_back({sofar.wins + r.wins, sofar.draws + r.draws,
                                    sofar.losses + r.losses, std::min(sofar.worst, r.worst), -1});
            }
        }
        all.swap(combined);
    }
    return all;
}

// Every position, the policy to move, that a game reaches with at most `mostFree` free cells.
void positions(Cells& cells, bool policyToMove, std::size_t mostFree, std::vector<Cells>& found) {
    if (over(cells)) return;
    const std::vector<char> free = board::freeCells(cells);
    if (policyToMove && free.size() <= mostFree &&
        std::find(found.begin(), found.end(), cells) == found.end()) {
        found.push_back(cells);
    }
    for (const char cell : free) {
        cells[cell] = policyToMove ? learning::kAgentSign : learning::kOpponentSign;
        positions(cells, !policyToMove, mostFree, found);
        cells[cell] = 0;
    }
}

// Over every policy of every position with five free cells or fewer (405 policies at most
// from one), the best that never loses from a position that can be held is the search's: its
// chance to win, and its best moves are the first moves of the policies that win as often and,
// among those, draw most.
TEST(BestUnbeatable, AgreesWithEveryPolicyOfThePositionsNearTheEnd) {
    std::vector<Cells> found;
    for (const bool policyFirst : {true, false}) {
        Cells empty = board::emptyBoard();
        positions(empty, policyFirst, 5, found);
    }
    std::size_t held = 0, lost = 0;
    for (Cells cells : found) {
        SCOPED_TRACE(board::compactPicture(cells));
        if (minimax::value(cells, learning::kAgentSign) < 0) {
            ++lost;
            continue;
        }
        ++held;
        const std::vector<Result> all = everyPolicy(cells, true);
        Result best;
        unsigned moves = 0;
        bool any = false;
        for (const Result& r : all) {
            if (r.worst < 0) continue;
            const bool better =
                !any || r.wins > best.wins || (r.wins == best.wins && r.draws > best.draws);
            if (better) {
                best = r;
                moves = 0;
                any = true;
            }
            if (r.wins == best.wins && r.draws == best.draws) moves |= 1u << r.first;
        }
        ASSERT_TRUE(any);
        const bestunbeatable::Odds odds = bestunbeatable::bestWins(cells);
        EXPECT_EQ(odds.wins, best.wins);
        EXPECT_EQ(odds.parts, best.wins + best.draws + best.losses);
        EXPECT_EQ(bestunbeatable::bestMoves(cells), moves);
        for (const char cell : board::freeCells(cells)) {
            std::uint32_t most = 0;
            for (const Result& r : all) {
                if (r.first == cell && r.worst >= 0) most = std::max(most, r.wins);
            }
            if (moves & (1u << cell)) {
                EXPECT_EQ(bestunbeatable::winsAfter(cells, cell).wins, most);
            }
        }
    }
    // Both seats' positions with one to five free cells, and some from which a game is lost.
    EXPECT_GT(held, 1000u);
    EXPECT_GT(lost, 0u);
}

// The figures of the whole game: 191/192 moving first, 866/945 moving second, never a loss;
// the best response to the uniform opponent wins 887/945 moving second, at the cost of losses.
TEST(BestUnbeatable, TheBestSharesAreThoseOfTheWholeGame) {
    const exact::Shares first = bestunbeatable::best(true);
    EXPECT_EQ(first.total, 384u);
    EXPECT_EQ(first.wins * 192, 191u * first.total);
    EXPECT_EQ(first.losses, 0u);
    const exact::Shares second = bestunbeatable::best(false);
    EXPECT_EQ(second.total, 945u);
    EXPECT_EQ(second.wins, 866u);
    EXPECT_EQ(second.losses, 0u);
    EXPECT_NEAR(first.percent(first.wins), 99.48, 0.005);
    EXPECT_NEAR(second.percent(second.wins), 91.64, 0.005);

    const exact::Shares response = bestunbeatable::bestResponse(false);
    EXPECT_EQ(response.wins, 887u);
    EXPECT_NEAR(response.percent(response.wins), 93.86, 0.005);
    EXPECT_GT(response.losses, 0u);
    EXPECT_EQ(bestunbeatable::bestResponse(true).wins, first.wins);
    // The corners open best: the centre draws as surely, but gives the opponent more ways out.
    EXPECT_EQ(bestunbeatable::bestMoves(board::emptyBoard()), 0x145u);
    // A lost position, OXX/O../.O.: 4 and 6 both win two games of three and lose the third,
    // once on a full board, which is a loss like any other.
    const Cells lost = {2, 1, 1, 2, 0, 0, 0, 2, 0};
    EXPECT_EQ(bestunbeatable::bestMoves(lost), (1u << 4) | (1u << 6));
    EXPECT_EQ(bestunbeatable::winsAfter(lost, 6).wins, 2u);
    EXPECT_EQ(bestunbeatable::winsAfter(lost, 6).parts, 3u);
}

// A table that plays a best unbeatable move everywhere reaches the best shares and gives
// nothing away; take one of its moves away and that position is listed, with the move's own
// chance below the best, and the shares of its seat fall.
TEST(BestUnbeatable, APolicyIsAtTheBestExactlyWhenNoPositionGivesWinsAway) {
    learning::Table table;
    for (unsigned int id = 0; id < board::kBoardIds; ++id) {
        const std::array<char, board::kCells> all = board::cellsOf(id);
        const Cells cells(all.begin(), all.end());
        if (over(cells)) continue;
        const unsigned best = bestunbeatable::bestMoves(cells);
        const std::vector<char> free = board::freeCells(cells);
        std::vector<float> values;
        for (const char cell : free) values.push_back((best & (1u << cell)) ? 1.0f : 0.0f);
        table.insertIfAbsent(id, free, values, -1);
    }
    analysis::FrozenPolicy policy(table);
    EXPECT_TRUE(bestunbeatable::givingAway(policy).empty());
    for (const bool first : {true, false}) {
        EXPECT_EQ(exact::againstRandom(policy, first).wins, bestunbeatable::best(first).wins);
    }

    // X0 O4, X to move: the best moves are the edges beside its corner, 1 and 3 (46 of 48
    // against 44 for the opposite corner); make the policy play the opposite corner, 8.
    const Cells cells = {1, 0, 0, 0, 2, 0, 0, 0, 0};
    const unsigned best = bestunbeatable::bestMoves(cells);
    ASSERT_EQ(best, (1u << 1) | (1u << 3));
    table.clear();
    for (unsigned int id = 0; id < board::kBoardIds; ++id) {
        const std::array<char, board::kCells> all = board::cellsOf(id);
        const Cells here(all.begin(), all.end());
        if (over(here)) continue;
        const unsigned moves = here == cells ? 1u << 8 : bestunbeatable::bestMoves(here);
        const std::vector<char> free = board::freeCells(here);
        std::vector<float> values;
        for (const char cell : free) values.push_back((moves & (1u << cell)) ? 1.0f : 0.0f);
        table.insertIfAbsent(id, free, values, -1);
    }
    const std::vector<bestunbeatable::Place> away = bestunbeatable::givingAway(policy);
    ASSERT_EQ(away.size(), 1u);
    EXPECT_EQ(away[0].id, board::boardId(cells));
    EXPECT_EQ(away[0].move, 8);
    EXPECT_EQ(away[0].moveValue, 0);
    EXPECT_TRUE(away[0].policyFirst);
    EXPECT_EQ(away[0].bestMoves, best);
    EXPECT_EQ(away[0].moveWins.wins, 44u);
    EXPECT_EQ(away[0].best.wins, 46u);
    EXPECT_EQ(away[0].best.parts, 48u);
    EXPECT_EQ(bestunbeatable::fromSeat(away, true), 1u);
    EXPECT_EQ(bestunbeatable::fromSeat(away, false), 0u);
    EXPECT_LT(exact::againstRandom(policy, true).wins, bestunbeatable::best(true).wins);
    EXPECT_EQ(exact::againstRandom(policy, false).wins, bestunbeatable::best(false).wins);
}

}  // namespace
