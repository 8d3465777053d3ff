#pragma once
// A learning agent that also explores where the latest check found its greedy policy giving
// wins away (analysis/BestUnbeatable.h): at those positions, with probability e, it plays a
// uniformly random free cell instead of its own choice, and learns from the move played as
// from its own, through the agent's own takeAction and gameEnded. Elsewhere it is the agent.
//
// Why: the Q-learning agent never explores, so a move that looked better once is never tried
// again, and a rarely reached position can keep a move that gives wins away for good, its
// better move's value left where one early game put it (measured: 4 of 1,000 seeds did not
// reach the best in 60,000 games without it). Trying every move now and then where a fault is
// known is the exploration that tabular Q-learning assumes for its convergence (Watkins and
// Dayan, "Q-learning", 1992), spent only where it is needed: the update rule is one-step
// Q-learning, which learns the greedy policy's values from any move played (off-policy), so
// the explored games teach the greedy choice. The positions come from the check, not from the
// learner's own values.
//
// Draws per move, from the calling thread's generator: first the agent's own (none for the
// Q-learning agent), then at a position of the list, one `rndf()`, and if it is below e one
// `rndi(n - 1)` over the n free cells in ascending order.

#include <set>
#include <string>

#include "players/IPlayer.h"

namespace analysis {

class ExploringLearner : public IPlayer {
public:
    // The agent, which must outlive it, and its chance of a random move at a listed position.
    ExploringLearner(IPlayer& agent, float e);

    // The board ids, the agent to move, where it explores from now on; empty: nowhere.
    void exploreAt(std::set<unsigned int> positions);

    char getAction(IState* state) override;
    std::string toString() override;
    IState* takeAction(IState* state, char action) override;
    void gameEnded(IState* state) override;
    char getSign() override;

private:
    IPlayer& agent;
    float e;
    std::set<unsigned int> positions;
};

}  // namespace analysis
