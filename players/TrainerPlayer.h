#pragma once
// The perfect opponent: at every move the choice of plain minimax over the whole remaining game
// tree, ties broken at random, with the draws of one per open position searched
// (players/Minimax.h gives the move and skips those draws without walking the tree).

#include <string>
#include <utility>

#include "board/StdState.h"
#include "players/FixedPlayer.h"

class TrainerPlayer : public players::FixedPlayer {
public:
    TrainerPlayer(std::string name, int sign);
    char getAction(IState* state) override;

    // The score (for `ownSign`) and chosen action of `state`; the action is -1 when the state
    // is already over. `maximizing` is true when the owner of `ownSign` is to move.
    static std::pair<int, char> funMax_min(StdState* state, bool maximizing, char ownSign,
                                           char otherSign);
};
