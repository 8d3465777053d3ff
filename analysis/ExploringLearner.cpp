/*
 * Puts a wrapper around another player that passes calls straight through, except that the move it
 * returns may be swapped for a random one at listed positions.
 */
#include "analysis/ExploringLearner.h"

#include <utility>
#include <vector>

#include "board/Common.h"
#include "board/StdState.h"

namespace analysis {

ExploringLearner::ExploringLearner(IPlayer& agent, float e) : agent(agent), e(e) {}

void ExploringLearner::exploreAt(std::set<unsigned int> listed) { positions = std::move(listed); }

// The agent is asked first even when its answer is then dropped, so whatever its own choice draws
// or records still happens.
char ExploringLearner::getAction(IState* state) {
    const char own = agent.getAction(state);
    if (positions.count(state->getBoardId()) == 0 || !(rndf() < e)) return own;
    const std::vector<char> free = state->getActionsAvailable();
    // rndi takes the highest index, not the count: 3 free cells give rndi(2).
    return free[static_cast<std::size_t>(rndi(static_cast<int>(free.size()) - 1))];
}

std::string ExploringLearner::toString() { return agent.toString(); }

IState* ExploringLearner::takeAction(IState* state, char action) {
    return agent.takeAction(state, action);
}

void ExploringLearner::gameEnded(IState* state) { agent.gameEnded(state); }

char ExploringLearner::getSign() { return agent.getSign(); }

}  // namespace analysis
