#pragma once
// Where the policy's move is wrong, position by position, among those it can be steered into:
// its blunders, where the move loses by force although a move that does not lose exists, and
// more widely every position where the move is worse than the minimax value (a draw where a
// win was there, too). Each comes with what tells why the learning missed it (was the position
// ever trained, can a perfect opponent ever lead there).

#include <ostream>
#include <vector>

#include "analysis/FrozenPolicy.h"

namespace blunders {

struct Blunder {
    unsigned int id = 0;
    std::vector<char> cells;
    int move = 0;
    // The value of the policy's move and the best value of the position, from its side (1 win,
    // 0 draw, -1 loss with best play on both sides afterwards), and the moves of best value:
    // bit i for cell i.
    int moveValue = 0;
    int bestValue = 0;
    unsigned bestMoves = 0;
    // The policy's table holds a record of the position with a value other than 0: some update
    // has touched it. Records of zeros are made by merely meeting a position.
    bool trained = false;
    // Reached also when the opponent plays only moves of best minimax value.
    bool perfectLeadsThere = false;
};

// Every blunder among the positions some opponent can lead the policy into, from either seat,
// in ascending board id.
std::vector<Blunder> find(analysis::FrozenPolicy& policy);

// Every such position where its move is not minimax-optimal, in ascending board id: the ones
// eval counts as "not minimax-optimal", the blunders among them.
std::vector<Blunder> findSuboptimal(analysis::FrozenPolicy& policy);

// A row per blunder, in columns of at most 80 in all, under a heading with their count.
void print(std::ostream& out, const std::vector<Blunder>& found);

// A row per position that is not minimax-optimal, with its best moves, laid out alike.
void printSuboptimal(std::ostream& out, const std::vector<Blunder>& found);

}  // namespace blunders
