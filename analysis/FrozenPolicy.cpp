/*
 * Turns a learned table into a fixed player that looks up the values of the current board and lets
 * qChoice pick among them.
 */
#include "analysis/FrozenPolicy.h"

#include "base/Check.h"
#include "learning/Learning.h"
#include "players/PlayerNames.h"

namespace analysis {

FrozenPolicy::FrozenPolicy(const learning::Table& table)
    : players::FixedPlayer(playernames::kQLearningInGames, learning::kAgentSign), values(table) {}

char FrozenPolicy::getAction(IState* state) {
    if (state->getActionsAvailable().size() == 9) movedFirst = true;
    const std::vector<char> cells = state->getBoard();
    const learning::Table::Values known = values.valuesOf(state->getBoardId(), cells);
    TRISOLO_CHECK(!known.actions.empty(), "board id", state->getBoardId());
    // qChoice returns an index into the actions, not a cell: with actions 2, 5, 7, index 1 plays
    // 5.
    return known
        .actions[learning::qChoice(cells, known.actions, known.values, learning::kAgentSign)];
}

}  // namespace analysis
