#pragma once
// The opponents a person can play in trisolo-tools play: those of service/NamedPlayers.h that
// serve's page offers too, with what play says of them.

#include <memory>
#include <string>
#include <vector>

#include "learning/Learning.h"
#include "learning/Table.h"
#include "players/IPlayer.h"
#include "service/BoardPicture.h"
#include "service/NamedPlayers.h"

namespace play {

using Learning = namedplayers::Learning;

// Whether `opponent` (q, sarsa, minimax or random) plays from the learned table.
bool readsTable(const std::string& opponent);

// A new player for one game, playing from `table`.
std::unique_ptr<IPlayer> makeOpponent(const std::string& opponent, learning::Table& table,
                                      const Learning& learning);

// "the Q-learning agent", "the minimax player", ...
std::string describeOpponent(const std::string& opponent);

// The table's values for the moves open in `board`, to draw on it, its best move marked.
boardpicture::Marks valuesOnBoard(const learning::Table& table, const std::vector<char>& board);

}  // namespace play
