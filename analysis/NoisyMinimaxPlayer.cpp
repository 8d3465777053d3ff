/*
 * Gathers the candidate moves, all free cells or the best ones, in one bit mask, then draws one of
 * them uniformly.
 */
#include "analysis/NoisyMinimaxPlayer.h"

#include <utility>
#include <vector>

#include "board/Common.h"
#include "board/StdState.h"
#include "players/Minimax.h"

namespace analysis {

NoisyMinimaxPlayer::NoisyMinimaxPlayer(std::string name, int sign, float p)
    : players::FixedPlayer(std::move(name), sign), p(p) {}

char NoisyMinimaxPlayer::getAction(IState* state) {
    const std::vector<char> cells = state->getBoard();
    unsigned choices = 0;
    if (p >= 1 || rndf() < p) {
        // Bit i stands for cell i: free cells 0, 4 and 8 give 273, and rndi(2) then picks among
        // three.
        for (const char cell : board::freeCells(cells)) choices |= 1u << cell;
    } else {
        choices = minimax::bestMoves(cells, getSign());
    }
    return minimax::nthCell(choices, rndi(__builtin_popcount(choices) - 1));
}

}  // namespace analysis
