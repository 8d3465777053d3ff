#include "learning/QPlayer.h"

#include <array>

#include "base/Check.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "learning/Table.h"

QPlayer::QPlayer(const std::string& name, int sign, float alfa, float delta)
    : QPlayer(learning::Table::program(), name, sign, alfa, delta) {}

QPlayer::QPlayer(learning::Table& table, const std::string& name, int sign, float alfa, float delta)
    : AiPlayer(name, sign, table),
      alfa(learning::orDefault(alfa, learning::kDefaultAlfa)),
      delta(learning::orDefault(delta, learning::kDefaultDelta)) {}

char QPlayer::getAction(IState* state) {
    AiState* record = recordOf(state);
    // The moves and cells of a record never change; its values are copied onto the stack, as
    // they stand between changes, and chosen from there.
    const std::vector<char>& actions = record->moves();
    TRISOLO_CHECK(!actions.empty(), "board id", record->getBoardId());
    std::array<float, board::kCells> values;
    const std::size_t count = copyValues(record, values.data());
    TRISOLO_CHECK(count == actions.size(), "board id", record->getBoardId(), "moves",
                  actions.size(), "values", count);
    return actions[learning::qChoice(record->cells().data(), actions.data(), values.data(), count,
                                     getSign())];
}

IState* QPlayer::takeAction(IState* state, char action) {
    // The update's target is the greedy choice, winning check included.
    return learnAndMove(state, action, prevState, prevAction, alfa, delta);
}

void QPlayer::gameEnded(IState* state) { learnFromEnd(state, prevState, prevAction, alfa, delta); }
