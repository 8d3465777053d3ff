#pragma once
// The perfect opponent: plain minimax over the whole remaining game tree at every move, with
// no pruning, no depth discount and no memory, so that a win now and a forced win later score
// alike (1 win, 0 draw, -1 loss, from the searcher's side). Ties are broken by one random draw
// at every non-terminal node searched, though only the top node's choice is played; the draws
// are part of the player's behaviour, which is why nothing may be cut from the tree.
//
// The search runs on two 9-bit masks and allocates nothing per position; it visits the
// children in ascending cell order and draws in the same order as a search over StdState
// objects would.

#include <string>
#include <utility>

#include "board/StdState.h"
#include "players/FixedPlayer.h"

class TrainerPlayer : public FixedPlayer {
public:
    TrainerPlayer(std::string name, int sign);
    char getAction(IState* state) override;

    // The score (for `ownSign`) and chosen action of `state`; the action is -1 when the state
    // is already over. `maximizing` is true when the owner of `ownSign` is to move.
    static std::pair<int, char> funMax_min(StdState* state, bool maximizing, char ownSign,
                                           char otherSign);
};
