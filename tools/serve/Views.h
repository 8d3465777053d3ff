#pragma once
// What the page shows, as JSON: a position with the table's value and the exact outcome of
// each free cell, and the judgement of the whole table (the verdict of each seat, the exact
// shares against the random player beside the best unbeatable player's, the blunders, the
// positions whose move is not minimax-optimal and those that give wins away). Everything is read
// from the table as it is at the moment.

#include <nlohmann/json.hpp>
#include <vector>

#include "analysis/Exact.h"
#include "learning/Table.h"
#include "tools/serve/Json.h"

namespace serve {

// Which move of X a position marks as the greedy one: the Q-learning agent's (a move that wins
// at once, else the first largest value), or the first largest value alone, as the SARSA agent
// plays with exploration off.
enum class Greedy { Policy, FirstLargest };

// {board, cells, toMove, record, moves: [{cell, value, outcome}], greedy, over, winner, line}.
// `toMove` is the sign to move (1 X, 2 O). Values are X's, the only sign the table learns:
// null when O is to move or the table has no record of the board. The outcome is the mover's
// with best play on both sides afterwards. Reading changes nothing: a board no record holds
// is judged as a record of zeros, as the agent would make it, and none is added.
Json position(const learning::Table& table, const std::vector<char>& cells, int toMove,
              Greedy rule);

// A value of the table as the shortest decimal that reads back as the same float, for what the
// page only shows (a value's exact bits go out where they are compared, as in a game's lessons).
Json shortest(float value);

// The winning line of a finished board, or null.
Json winningLine(const std::vector<char>& cells);

// {wins, draws, losses} in percent.
Json shares(const exact::Shares& s);
// The worst outcome of a seat and, when it is a loss, a line that leads there ("X4 O0 ...").
Json seat(int worst, const std::vector<int>& line, bool policyFirst);

// The whole judgement: {verdict, shares, best, blunders, suboptimal, givingAway}: `best` is,
// per seat, the share of wins of the best unbeatable player and how many positions of that
// seat give wins away; `givingAway` lists them.
Json evaluation(const learning::Table& table);

}  // namespace serve
