#include "analysis/FrozenPolicy.h"

#include "base/Check.h"
#include "learning/Learning.h"
#include "learning/Table.h"
#include "players/PlayerNames.h"

FrozenPolicy::FrozenPolicy() : FixedPlayer(names::kQLearningInGames, kPolicySign) {}

char FrozenPolicy::getAction(IState* state) {
    if (state->getActionsAvailable().size() == 9) movedFirst = true;
    const std::vector<char> cells = state->getBoard();
    const table::Values known = table::valuesOf(state->getBoardId(), cells);
    TRISOLO_CHECK(!known.actions.empty(), "board id", state->getBoardId());
    return known.actions[learning::qChoice(cells, known.actions, known.values, kPolicySign)];
}
