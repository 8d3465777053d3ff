#include "learning/QPlayer.h"

#include <boost/thread/locks.hpp>

#include "base/Check.h"
#include "learning/Learning.h"
#include "learning/Table.h"

using Guard = boost::unique_lock<boost::recursive_mutex>;

QPlayer::QPlayer(const std::string& name, int sign, float alfa, float delta)
    : QPlayer(learning::Table::program(), name, sign, alfa, delta) {}

QPlayer::QPlayer(learning::Table& table, const std::string& name, int sign, float alfa, float delta)
    : AiPlayer(name, sign, table),
      alfa(learning::orDefault(alfa, learning::kDefaultAlfa)),
      delta(learning::orDefault(delta, learning::kDefaultDelta)) {}

char QPlayer::getAction(IState* state) {
    Guard guard(tableLock());
    AiState* record = recordOf(state);
    const std::vector<char> actions = record->getActionsAvailable();
    TRISOLO_CHECK(!actions.empty(), "board id", record->getBoardId());
    return actions[learning::qChoice(record->getBoard(), actions, record->getQ(), getSign())];
}

IState* QPlayer::takeAction(IState* state, char action) {
    // The update's target is the greedy choice, winning check included.
    return learnAndMove(state, action, prevState, prevAction, alfa, delta);
}

void QPlayer::gameEnded(IState* state) { learnFromEnd(state, prevState, prevAction, alfa, delta); }
