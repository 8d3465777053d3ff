#include "players/RandomPlayer.h"

#include <utility>

#include "base/Check.h"
#include "board/Common.h"

RandomPlayer::RandomPlayer(std::string name, int sign) : FixedPlayer(std::move(name), sign) {}

char RandomPlayer::getAction(IState* state) {
    const std::vector<char> actions = state->getActionsAvailable();
    TRISOLO_CHECK(!actions.empty(), "board id", state->getBoardId());
    return actions[rndi(static_cast<int>(actions.size()) - 1)];
}
