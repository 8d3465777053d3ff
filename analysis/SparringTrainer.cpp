/*
 * Chooses each move from one of three sources: best moves once the pupil has slipped, a stored
 * refutation, or the noisy player it derives from. To notice a slip it compares the board it is
 * given with the one it left after its own last move, so both that board and the punishing flag
 * carry over between moves and are reset when the game ends.
 */
#include "analysis/SparringTrainer.h"

#include <utility>

#include "analysis/BestUnbeatable.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "players/Minimax.h"

namespace analysis {

SparringTrainer::SparringTrainer(std::string name, int sign, float p, float q)
    : NoisyMinimaxPlayer(std::move(name), sign, p), q(q), lastBoard(board::emptyBoard()) {}

void SparringTrainer::aimAt(std::map<unsigned int, unsigned> found) {
    refutations = std::move(found);
}

bool SparringTrainer::pupilGaveAway(const std::vector<char>& cells) {
    const char own = getSign();
    const char pupil = own == 1 ? 2 : 1;
    int changed = 0, move = 0;
    for (int i = 0; i < board::kCells; ++i) {
        if (cells[i] == lastBoard[i]) continue;
        if (lastBoard[i] != 0 || cells[i] != pupil) return false;  // not one move of the pupil
        ++changed;
        move = i;
    }
    // No change at all is normal when this player opens: the empty board equals lastBoard, and
    // there is no move to judge.
    if (changed != 1) return false;
    // The best unbeatable moves are solved for learning::kAgentSign: a pupil of the other sign sees
    // the board with the signs swapped.
    std::vector<char> seen = lastBoard;
    if (pupil != learning::kAgentSign) {
        // 3 - cell swaps the signs, 1 to 2 and 2 to 1; empty cells stay 0.
        for (char& cell : seen) cell = cell == 0 ? 0 : static_cast<char>(3 - cell);
    }
    return !(bestunbeatable::bestMoves(seen) & (1u << move));
}

char SparringTrainer::getAction(IState* state) {
    const std::vector<char> cells = state->getBoard();
    // Must run before lastBoard is overwritten below; once set, the flag holds until gameEnded.
    if (!punishing && pupilGaveAway(cells)) punishing = true;
    char move = 0;
    const auto refutation = refutations.find(board::boardId(cells));
    if (punishing) {
        const unsigned best = minimax::bestMoves(cells, getSign());
        move = minimax::nthCell(best, rndi(__builtin_popcount(best) - 1));
    } else if (refutation != refutations.end() && rndf() < q) {
        move =
            minimax::nthCell(refutation->second, rndi(__builtin_popcount(refutation->second) - 1));
    } else {
        move = NoisyMinimaxPlayer::getAction(state);
    }
    lastBoard = cells;
    // Its own move is included, so the next comparison shows only the pupil's reply.
    lastBoard[move] = getSign();
    return move;
}

void SparringTrainer::gameEnded(IState* state) {
    NoisyMinimaxPlayer::gameEnded(state);
    lastBoard = board::emptyBoard();
    punishing = false;
}

}  // namespace analysis
