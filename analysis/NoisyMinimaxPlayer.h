#pragma once
// A minimax player that errs, a trainer of adjustable strength: with probability p a uniformly
// random move, otherwise a move of best minimax value, read from the solved table
// (players/Minimax.h) rather than searched, so a move costs a lookup and leaves the random stream
// to the player's own draws.
//
// Draws per move, from the calling thread's generator: when p >= 1, one `rndi(n - 1)` over the
// n free cells in ascending order, and nothing else (the table is not even looked at). When
// p < 1, one `rndf()` first; if it is below p, one `rndi(n - 1)` over the free cells as above,
// otherwise one `rndi(c - 1)` over the c best moves in ascending cell order. So at p = 0 the
// rndf is still drawn and never wins. It prints nothing; it must be asked only in an open
// position where its own sign is to move.

#include <string>

#include "players/FixedPlayer.h"

namespace analysis {

class NoisyMinimaxPlayer : public players::FixedPlayer {
public:
    NoisyMinimaxPlayer(std::string name, int sign, float p);
    char getAction(IState* state) override;

private:
    float p;
};

}  // namespace analysis
