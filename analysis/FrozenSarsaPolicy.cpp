#include "analysis/FrozenSarsaPolicy.h"

#include "analysis/FrozenPolicy.h"
#include "base/Check.h"
#include "learning/Learning.h"
#include "learning/Table.h"
#include "players/PlayerNames.h"

FrozenSarsaPolicy::FrozenSarsaPolicy() : FixedPlayer(names::kSarsa, kPolicySign) {}

char FrozenSarsaPolicy::getAction(IState* state) {
    const table::Values known = table::valuesOf(state->getBoardId(), state->getBoard());
    TRISOLO_CHECK(!known.actions.empty(), "board id", state->getBoardId());
    return known.actions[learning::greedyIndex(known.values)];
}
