#include "analysis/FrozenPolicy.h"

#include "base/Check.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "learning/Table.h"
#include "players/PlayerNames.h"

FrozenPolicy::FrozenPolicy() : FixedPlayer(names::kQLearningInGames, kPolicySign) {}

char FrozenPolicy::getAction(IState* state) {
    if (state->getActionsAvailable().size() == 9) movedFirst = true;
    const std::vector<char> cells = state->getBoard();
    const table::Values known = table::valuesOf(state->getBoardId(), cells);
    TRISOLO_CHECK(!known.actions.empty(), "board id", state->getBoardId());
    std::size_t choice = learning::greedyIndex(known.values);
    // A move that wins at once beats any value.
    for (std::size_t i = 0; i < known.actions.size(); ++i) {
        StdState scratch(cells);
        scratch.setCell(known.actions[i], kPolicySign);
        if (scratch.isTerminal() && scratch.getWinner() == kPolicySign) {
            choice = i;
            break;
        }
    }
    return known.actions[choice];
}
