#include "players/RandomPlayer.h"

#include <array>
#include <typeinfo>
#include <utility>

#include "base/Check.h"
#include "board/Common.h"
#include "board/StdState.h"

RandomPlayer::RandomPlayer(std::string name, int sign)
    : players::FixedPlayer(std::move(name), sign) {}

char RandomPlayer::getAction(IState* state) {
    // A game's positions are StdStates, whose free cells need no vector on the heap; any other
    // position lists its own moves.
    if (typeid(*state) == typeid(StdState)) {
        std::array<char, board::kCells> free;
        const std::size_t count = static_cast<const StdState&>(*state).freeCells(free);
        TRISOLO_CHECK(count > 0, "board id", state->getBoardId());
        return free[static_cast<std::size_t>(rndi(static_cast<int>(count) - 1))];
    }
    const std::vector<char> actions = state->getActionsAvailable();
    TRISOLO_CHECK(!actions.empty(), "board id", state->getBoardId());
    return actions[rndi(static_cast<int>(actions.size()) - 1)];
}
