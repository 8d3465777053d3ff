#pragma once
// How good is a learned table: the greedy policy of the Q-learning agent (immediate win first,
// then the first largest value), with learning and exploration off, searched exactly against
// every possible opponent, and played against the minimax and the random player.

#include <ostream>
#include <string>
#include <vector>

namespace eval {

int runEval(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace eval
