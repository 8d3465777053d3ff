/*
 * Mixes random and minimax-best moves by drawing evenly from a mask of permitted cells.
 */
#include "analysis/NoisyTrainer.h"

#include <utility>
#include <vector>

#include "board/Common.h"
#include "players/Minimax.h"

namespace {

// The k-th set bit of `mask`, counting from cell 0.
char nthCell(unsigned mask, int k) {
    // Each step clears the lowest set bit: mask 21 (cells 0, 2, 4) with k = 1 becomes 20, whose
    // lowest bit is cell 2. The mask needs more than k bits, as __builtin_ctz is undefined for 0.
    for (; k > 0; --k) mask &= mask - 1;
    return static_cast<char>(__builtin_ctz(mask));
}

}  // namespace

NoisyTrainer::NoisyTrainer(std::string name, int sign, float p)
    : FixedPlayer(std::move(name), sign), p(p) {}

char NoisyTrainer::getAction(IState* state) {
    const std::vector<char> cells = state->getBoard();
    unsigned choices = 0;
    if (p >= 1 || rndf() < p) {
        for (unsigned i = 0; i < 9; ++i) {
            if (cells[i] == 0) choices |= 1u << i;
        }
    } else {
        choices = minimax::bestMoves(cells, getSign());
    }
    return nthCell(choices, rndi(__builtin_popcount(choices) - 1));
}
