#include "analysis/FrozenPolicy.h"

#include "learning/Learning.h"

FrozenPolicy::FrozenPolicy()
    : FixedPlayer("AI:Q-Learning", kPolicySign),
      agent("AI:Q-Learning", kPolicySign, /*alfa=*/0, learning::kDefaultDelta) {}

char FrozenPolicy::getAction(IState* state) {
    if (state->getActionsAvailable().size() == 9) movedFirst = true;
    return agent.getAction(state);
}
