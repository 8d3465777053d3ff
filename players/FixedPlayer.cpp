/*
 * Implements all of a player but the choice of move, left to getAction in derived classes.
 */
#include "players/FixedPlayer.h"

#include <utility>

#include "board/StdState.h"

namespace players {

FixedPlayer::FixedPlayer(std::string name, int sign) : name(std::move(name)), sign(sign) {}

FixedPlayer::~FixedPlayer() {}

std::string FixedPlayer::toString() { return name; }

IState* FixedPlayer::takeAction(IState* state, char action) {
    return board::afterMove(state, action, static_cast<char>(sign));
}

// Name and sign stay the same between games, so nothing is reset.
void FixedPlayer::gameEnded(IState*) {}

char FixedPlayer::getSign() { return static_cast<char>(sign); }

}  // namespace players
