#pragma once
// The Q-learning agent's choice without its learning, as the tools judge it: an immediate win
// first, then the first largest value of its table, as QPlayer::getAction chooses. It only
// reads the table: a position the table has never met counts as a record of zeros, as
// the agent would make it, but none is added, so that judging a live table (serve) leaves it
// as it was. Moves are made as a fixed player makes them, so no update ever runs.

#include "learning/Learning.h"
#include "learning/Table.h"
#include "players/FixedPlayer.h"

namespace analysis {

// The training runs teach sign 1, so the table holds sign 1's values only.

class FrozenPolicy : public players::FixedPlayer {
public:
    // The policy of `table`, which must outlive it.
    explicit FrozenPolicy(const learning::Table& table);
    char getAction(IState* state) override;
    const learning::Table& table() const { return values; }

    // Set when the policy is asked to open a game; the caller clears it before each game.
    bool movedFirst = false;

private:
    const learning::Table& values;
};

}  // namespace analysis
