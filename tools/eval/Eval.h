#pragma once
// How good is a learned table: the greedy policy of the Q-learning agent (immediate win first,
// then the first largest value), with learning and exploration off, searched exactly against
// every possible opponent, and played against the minimax and the random player, its exact
// shares against the random player beside the best an unbeatable player has; or the positions
// where its move is wrong, listed.

#include <ostream>
#include <string>

#include "tools/common/Options.h"

namespace eval {

struct EvalRequest {
    std::string file;
    unsigned int games = 1000;  // from each seat against each player
    bool blunders = false;      // list the blunders instead of judging
    bool suboptimal = false;    // list the positions where the move is not minimax-optimal
    bool givesAway = false;     // list the positions where the move is not a best unbeatable one
    bool exitCode = false;      // the verdict is the status: 0 unbeatable, 3 beatable
};

// Adds eval to `tool`; when it is given, it leaves its work in `work`.
void addCommand(CLI::App& tool, options::Work& work);

// Judges the table in `request.file`, or lists what was asked for. Returns the exit status:
// 0 done, 1 the file cannot be read, 2 a refused TRISOLO_SEED, and with exitCode 3 when the
// table is beatable.
int runEval(const EvalRequest& request, std::ostream& out, std::ostream& err);

}  // namespace eval
