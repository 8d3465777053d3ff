#pragma once
// Plain minimax over the complete game tree of 3x3 tic-tac-toe: the perfect opponent's search,
// and the exact value of every position, solved once.
//
// The rule is the classic minimax of game theory, scored the way the perfect opponent's games
// require: a finished position scores +1 when the searcher's sign holds a line, -1 when the
// other sign does, 0 for a full board; an open position takes the best child score for the side
// to move (largest for the searcher, smallest for its opponent), always from the searcher's
// view. There is no depth discount, so a quick win and a slow forced win score alike. Ties are
// broken at random: the search as the rule states it visits every child of every open position
// and makes one `rndi` draw (one 15-bit draw) at each of them after its children, the top one
// to pick among its best moves in ascending cell order, every other one only for the draw.
// Those draws are part of the trainer's behaviour: they decide where the stream stands for
// every later choice of the game.
//
// `fullSearch` is that search, kept as the reference (549,946 positions from the empty board).
// `search`, what the trainer plays, gives the same result and leaves the random stream at the
// same place without walking the tree: the values and the best moves come from the solved
// game, and the draws below the top, which depend on the position alone, are skipped in one
// step (board/Common.h) by their count, solved with the values. Only the top draws.

#include <cstdint>
#include <utility>
#include <vector>

#include "board/StdState.h"

namespace minimax {

// The score (for `ownSign`) and the chosen action of `state`, as `TrainerPlayer::funMax_min`
// returns them: the action is -1 when the state is already over. `maximizing` is true when the
// owner of `ownSign` is to move. Every mark that is not `ownSign` counts as the opponent's.
// Reads the solved table (built on first use) and makes one draw after skipping the ones the
// full search makes below the top.
std::pair<int, char> search(StdState* state, bool maximizing, char ownSign);

// The same result and draws by visiting the whole tree. When `visited` is not null, the number
// of positions visited (the state itself included) is added to it; a null counter costs
// nothing, the search is then compiled without it.
std::pair<int, char> fullSearch(StdState* state, bool maximizing, char ownSign,
                                std::uint64_t* visited = nullptr);

// The k-th set bit of a move mask (bit i for cell i), counting from cell 0: how a draw among
// candidate moves becomes a cell.
char nthCell(unsigned mask, int k);

// The solved game. A position is a board (9 cells, 0 empty, 1 or 2 the sign holding the cell)
// and the sign to move, 1 or 2: either sign may open, so the board alone does not say who is
// to move. Boards that no game reaches are solved too, by the same rule. The table is built
// on first use, once per process and safely from any thread, without touching the random
// stream; later lookups are array reads and allocate nothing.

// The value of the position for the side to move: 1 win, 0 draw, -1 loss with best play on
// both sides. A finished board scores as `fullSearch` scores it: the winner is 2 when both
// signs hold a line, as `StdState::getWinner` says.
int value(const std::vector<char>& cells, char toMove);

// The moves of best value for the side to move: bit i set when cell i is one of them. Exactly
// the candidates among which `fullSearch` draws at the top; 0 for a finished board.
unsigned bestMoves(const std::vector<char>& cells, char toMove);

// The draws `fullSearch` makes from the position, its own included: one per open position of
// its tree (294,778 from the empty board); 0 for a finished board.
std::uint32_t draws(const std::vector<char>& cells, char toMove);

// The whole table, indexed by board id (base 3, cell 0 least significant) times two plus
// (toMove - 1). Exposed so that the one-time cost can be measured: `solve` builds a fresh
// table each time it is called, while the lookups above share one built by `solved`.
struct SolvedTable {
    static constexpr unsigned kBoards = board::kBoardIds;
    std::int8_t values[kBoards * 2];
    std::uint16_t best[kBoards * 2];
    std::uint32_t draws[kBoards * 2];
};
void solve(SolvedTable& table);
const SolvedTable& solved();

}  // namespace minimax
