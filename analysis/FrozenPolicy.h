#pragma once
// The Q-learning agent's choice without its learning, as the tools judge it: an immediate win
// first, then the first largest value of the shared table. getAction of a QPlayer reads the
// table and changes no value (a position it has never met gets a record of zeros, as in play);
// moves are made as a fixed player makes them, so no update ever runs.

#include "learning/QPlayer.h"
#include "players/FixedPlayer.h"

// The training runs teach sign 1, so the table holds sign 1's values only.
constexpr char kPolicySign = 1;
constexpr char kOpponentSign = 2;

class FrozenPolicy : public FixedPlayer {
public:
    FrozenPolicy();
    char getAction(IState* state) override;

    QPlayer agent;
    // Set when the policy is asked to open a game; the caller clears it before each game.
    bool movedFirst = false;
};
