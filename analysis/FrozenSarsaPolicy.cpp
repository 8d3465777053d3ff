/*
 * Plays greedily from a table it only reads, by taking the action that stands at the index of the
 * largest value.
 */
#include "analysis/FrozenSarsaPolicy.h"

#include "analysis/FrozenPolicy.h"
#include "base/Check.h"
#include "learning/Learning.h"
#include "players/PlayerNames.h"

namespace analysis {

FrozenSarsaPolicy::FrozenSarsaPolicy(const learning::Table& table)
    : players::FixedPlayer(playernames::kSarsa, learning::kAgentSign), values(table) {}

char FrozenSarsaPolicy::getAction(IState* state) {
    const learning::Table::Values known = values.valuesOf(state->getBoardId(), state->getBoard());
    TRISOLO_CHECK(!known.actions.empty(), "board id", state->getBoardId());
    // Actions and values run in parallel: values 0, 0.5, 0.5 give index 1, the earlier of the tie.
    return known.actions[learning::greedyIndex(known.values)];
}

}  // namespace analysis
