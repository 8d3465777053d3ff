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
    // The record's own moves, cells and values, on the stack where a copy is needed: a move
    // makes no vector on the heap.
    const std::vector<char>& actions = record->moves();
    TRISOLO_CHECK(!actions.empty(), "board id", record->getBoardId());
    const std::size_t count = record->values().size();
    TRISOLO_CHECK(count == actions.size(), "board id", record->getBoardId(), "moves",
                  actions.size(), "values", count);
    return actions[learning::qChoice(record->cells().data(), actions.data(),
                                     record->values().data(), count, getSign())];
}

IState* QPlayer::takeAction(IState* state, char action) {
    // The update's target is the greedy choice, winning check included.
    return learnAndMove(state, action, prevState, prevAction, alfa, delta);
}

void QPlayer::gameEnded(IState* state) { learnFromEnd(state, prevState, prevAction, alfa); }
