#pragma once
// The SARSA agent's choice without its exploration or its learning: the first largest value of
// its table, with no look for an immediate win, as SarsaPlayer chooses when it does not
// explore. It only reads the table, as FrozenPolicy does: a position the table has never met
// counts as a record of zeros and none is added, so that a game against it changes nothing.
// SarsaPlayer itself cannot stand in for it: its choice creates the record of every position
// it meets and draws a random number at every move. It plays learning::kAgentSign, whose values the
// table holds.

#include "learning/Learning.h"
#include "learning/Table.h"
#include "players/FixedPlayer.h"

namespace analysis {

class FrozenSarsaPolicy : public players::FixedPlayer {
public:
    // The policy of `table`, which must outlive it.
    explicit FrozenSarsaPolicy(const learning::Table& table);
    char getAction(IState* state) override;

private:
    const learning::Table& values;
};

}  // namespace analysis
