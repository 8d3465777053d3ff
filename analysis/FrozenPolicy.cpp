#include "analysis/FrozenPolicy.h"

#include "learning/Learning.h"
#include "players/PlayerNames.h"

FrozenPolicy::FrozenPolicy()
    : FixedPlayer(names::kQLearningInGames, kPolicySign),
      agent(names::kQLearningInGames, kPolicySign, /*alfa=*/0, learning::kDefaultDelta) {}

char FrozenPolicy::getAction(IState* state) {
    if (state->getActionsAvailable().size() == 9) movedFirst = true;
    return agent.getAction(state);
}
