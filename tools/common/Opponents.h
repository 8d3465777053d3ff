#pragma once
// The opponents a person plays, in trisolo-tools play and on serve's page, by the tools' words,
// built from the program's players with sign 1 (X), the sign whose values the table holds:
//   q        the Q-learning agent: an immediate win first, else the first largest value
//   sarsa    the SARSA agent: the first largest value, no look for a win
//   minimax  the perfect player: a move of best minimax value, drawn uniformly among the best
//            moves, read from the solved game rather than searched afresh at every move
//   random   a free cell drawn at random
// With learning on, q and sarsa are the program's QPlayer and SarsaPlayer, which explore and
// learn as in modes 1 and 4. With it off they are the frozen policies, which only read the
// table: a game that does not learn adds no record and changes no value.

#include <memory>
#include <string>

#include "learning/Table.h"
#include "players/IPlayer.h"

namespace opponents {

constexpr char kAgentSign = 1;
constexpr char kPersonSign = 2;

struct Learning {
    bool on = false;
    float alfa = -1, delta = -1, epsilon = -1;  // -1: the program's default
};

// Whether `word` names one of the opponents above.
bool known(const std::string& word);
// Whether the opponent `word` plays from the learned table, and so can learn.
bool readsTable(const std::string& word);

// A new player for one game against the opponent `word`, which must be known, playing from
// `table` (q and sarsa), which must outlive it; learning is taken only by q and sarsa.
std::unique_ptr<IPlayer> make(const std::string& word, learning::Table& table,
                              const Learning& learning);

}  // namespace opponents
