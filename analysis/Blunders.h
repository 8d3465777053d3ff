#pragma once
// The policy's blunders: positions it can be steered into where its move loses by force
// although a move that does not lose exists, with what tells why the learning missed them
// (was the position ever trained, can a perfect opponent ever lead there).

#include <ostream>
#include <vector>

#include "analysis/FrozenPolicy.h"

namespace blunders {

struct Blunder {
    unsigned int id = 0;
    std::vector<char> cells;
    int move = 0;
    // The shared table holds a record of the position with a value other than 0: some update
    // has touched it. Records of zeros are made by merely meeting a position.
    bool trained = false;
    // Reached also when the opponent plays only moves of best minimax value.
    bool perfectLeadsThere = false;
};

// Every blunder among the positions some opponent can lead the policy into, from either seat,
// in ascending board id.
std::vector<Blunder> find(FrozenPolicy& policy);

// One line per blunder under a heading with their count.
void print(std::ostream& out, const std::vector<Blunder>& found);

}  // namespace blunders
