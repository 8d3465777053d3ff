#include "players/FixedPlayer.h"

#include <utility>

#include "board/Check.h"
#include "board/StdState.h"

FixedPlayer::FixedPlayer(std::string name, int sign) : name(std::move(name)), sign(sign) {}

FixedPlayer::~FixedPlayer() {}

std::string FixedPlayer::toString() { return name; }

IState* FixedPlayer::takeAction(IState* state, char action) {
    std::vector<char> board = state->getBoard();
    TRISOLO_CHECK(action >= 0 && action < 9 && board.size() == 9, "action",
                  static_cast<int>(action), "cells", board.size());
    board[action] = static_cast<char>(sign);
    return new StdState(std::move(board));
}

void FixedPlayer::gameEnded(IState*) {}

char FixedPlayer::getSign() { return static_cast<char>(sign); }
