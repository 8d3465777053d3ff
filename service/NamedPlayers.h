#pragma once
// The players the tools name by their words, the one place those words are read and their
// players built, from the program's players:
//   q           the Q-learning agent: an immediate win first, else the first largest value
//   sarsa       the SARSA agent: the first largest value, no look for a win
//   minimax     the perfect player: a move of best minimax value, drawn uniformly among the
//               best moves, read from the solved game rather than searched afresh at every
//               move (the noisy minimax player that never errs)
//   random      a free cell drawn at random
//   noisy:P     the minimax player that plays a random move with probability P
//               (analysis/NoisyMinimaxPlayer.h)
//   sparring:P  the sparring trainer with that noise (analysis/SparringTrainer.h), refuting with
//               the recipe's share (service/Recipe.h)
// P is a share from 0 to 1 written in full. With learning on, q and sarsa are the program's
// QPlayer and SarsaPlayer, which explore and learn as in modes 1 and 4; with it off they are
// the frozen policies, which only read the table: a game that does not learn adds no record
// and changes no value. Which words a command takes is its own: a person plays q, sarsa,
// minimax or random; a training run learns as q or sarsa against any but q and sarsa.

#include <memory>
#include <string>
#include <vector>

#include "learning/Table.h"
#include "players/IPlayer.h"

namespace namedplayers {

enum class Kind { Q, Sarsa, Minimax, Random, Noisy, Sparring };

// A player as a word names it.
struct Named {
    Kind kind = Kind::Q;
    float p = 0;  // noisy:P and sparring:P: the chance of a random move
};

// Reads `word` as one of the words above. False when it names no player.
bool read(const std::string& word, Named& named);

// The words a person may play against, in the order the tools list them.
const std::vector<std::string>& gameOpponents();

// Whether the player plays from a table (q, sarsa), and so can learn.
bool readsTable(Kind kind);
bool readsTable(const std::string& word);

struct Learning {
    bool on = false;
    float alfa = -1, delta = -1, epsilon = -1;  // -1: the program's default
};

// A new player of `sign`, playing from `table` (q and sarsa), which must outlive it; learning
// is taken only by q and sarsa, which play learning::kAgentSign, the sign whose values the table
// holds.
std::unique_ptr<IPlayer> make(const Named& named, char sign, learning::Table& table,
                              const Learning& learning);
// The same by its word, which read() must take.
std::unique_ptr<IPlayer> make(const std::string& word, char sign, learning::Table& table,
                              const Learning& learning);

}  // namespace namedplayers
