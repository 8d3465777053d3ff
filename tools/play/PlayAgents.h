#pragma once
// The opponents a person can play in trisolo-tools play, all built from the program's own
// players, always with sign 1 (X): the table holds the values of the sign-1 player only.
//   q        the Q-learning agent: the first largest value, an immediate win first
//   sarsa    the SARSA agent with exploration off: the first largest value, no win check
//   minimax  the perfect minimax player
//   random   a free cell drawn at random
// With learning on, q and sarsa are the program's QPlayer and SarsaPlayer, which learn as in
// modes 1 and 4; with it off they only read the table.

#include <memory>
#include <string>
#include <vector>

#include "players/IPlayer.h"
#include "tools/common/BoardPicture.h"

namespace play {

constexpr char kAgentSign = 1;
constexpr char kPersonSign = 2;

struct Learning {
    bool on = false;
    float alfa = -1, delta = -1, epsilon = -1;  // -1: the program's default
};

// Whether `opponent` (q, sarsa, minimax or random) plays from the learned table.
bool readsTable(const std::string& opponent);

// A new player for one game.
std::unique_ptr<IPlayer> makeOpponent(const std::string& opponent, const Learning& learning);

// "the Q-learning agent", "the minimax player", ...
std::string describeOpponent(const std::string& opponent);

// The table's values for the moves open in `board`, to draw on it, its best move marked.
boardpicture::Marks valuesOnBoard(const std::vector<char>& board);

}  // namespace play
