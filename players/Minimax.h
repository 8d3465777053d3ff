#pragma once
// Plain minimax over the complete game tree of 3x3 tic-tac-toe: the search behind the perfect
// opponent, and the exact value of every position, solved once by that same search.
//
// The rule is the classic minimax of game theory, scored the way the perfect opponent's games
// require: a finished position scores +1 when the searcher's sign holds a line, -1 when the
// other sign does, 0 for a full board; an open position takes the best child score for the side
// to move (largest for the searcher, smallest for its opponent), always from the searcher's
// view. There is no depth discount, so a quick win and a slow forced win score alike; no
// pruning, no depth limit and no memory, so every child of every open position is visited.
// Ties are broken at random: every open position searched makes one `rndi` draw (one 15-bit
// draw) after its children, the top one to pick among its best moves in ascending cell order,
// every other one only for the draw. Those draws are part of the trainer's behaviour, which is
// why nothing may be cut from the tree.
//
// Where it stops working: every move pays for the whole tree below it (549,946 positions from
// the empty board), which is affordable only because the board has nine cells; on a larger
// board the search would need pruning or memory, and either would change the draws and so the
// trainer's games. A caller that wants values without consuming draws, or many moves fast,
// reads the solved table below instead.

#include <cstdint>
#include <utility>
#include <vector>

#include "board/StdState.h"

namespace minimax {

// The score (for `ownSign`) and the chosen action of `state`, as `TrainerPlayer::funMax_min`
// returns them: the action is -1 when the state is already over. `maximizing` is true when the
// owner of `ownSign` is to move. Every mark that is not `ownSign` counts as the opponent's.
// When `visited` is not null, the number of positions visited (the state itself included) is
// added to it; a null counter costs nothing, the search is then compiled without it.
std::pair<int, char> search(StdState* state, bool maximizing, char ownSign,
                            std::uint64_t* visited = nullptr);

// The k-th set bit of a move mask (bit i for cell i), counting from cell 0: how a draw among
// candidate moves becomes a cell.
char nthCell(unsigned mask, int k);

// The solved game. A position is a board (9 cells, 0 empty, 1 or 2 the sign holding the cell)
// and the sign to move, 1 or 2: either sign may open, so the board alone does not say who is
// to move. Boards that no game reaches are solved too, by the same rule. The table is built
// on first use, once per process and safely from any thread, by the search above with its
// draws left out (so a lookup never touches the random stream); later lookups are two array
// reads and allocate nothing.

// The value of the position for the side to move: 1 win, 0 draw, -1 loss with best play on
// both sides. A finished board scores as `search` scores it: the winner is 2 when both signs
// hold a line, as `StdState::getWinner` says.
int value(const std::vector<char>& cells, char toMove);

// The moves of best value for the side to move: bit i set when cell i is one of them. Exactly
// the candidates among which `search` draws at the top; 0 for a finished board.
unsigned bestMoves(const std::vector<char>& cells, char toMove);

// The whole table, indexed by board id (base 3, cell 0 least significant) times two plus
// (toMove - 1). Exposed so that the one-time cost can be measured: `solve` builds a fresh
// table each time it is called, while `value` and `bestMoves` share one built by `solved`.
struct SolvedTable {
    static constexpr unsigned kBoards = board::kBoardIds;
    std::int8_t values[kBoards * 2];
    std::uint16_t best[kBoards * 2];
};
void solve(SolvedTable& table);
const SolvedTable& solved();

}  // namespace minimax
