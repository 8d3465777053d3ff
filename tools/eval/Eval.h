#pragma once
// How good is a learned table: the greedy policy of the Q-learning agent (immediate win first,
// then the first largest value), with learning and exploration off, searched exactly against
// every possible opponent, and played against the minimax and the random player.

#include <ostream>
#include <string>

#include "tools/common/Options.h"

namespace eval {

// Adds eval to `tool`; when it is given, it leaves its work in `work`.
void addCommand(CLI::App& tool, options::Work& work);

// Judges the table in `file`, playing `games` games from each seat against each player.
int runEval(const std::string& file, unsigned int games, std::ostream& out, std::ostream& err);

// Lists the blunders of the table in `file` (analysis/Blunders.h).
int runBlunders(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace eval
