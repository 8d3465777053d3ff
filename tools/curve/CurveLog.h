#pragma once
// The results of a training log: every "Fine gioco. Ha vinto: " line read from the learner's
// side, in the order of the log.
//
// A result line is a whole line (an ending "\r" is dropped) made of the prefix and the winner's
// name: "Parit\xE0" is a draw, a name starting with "AI:" a win of the learner, and any other
// name (the minimax, the random player, the person) a loss.

#include <istream>
#include <string>
#include <vector>

namespace curve {

enum class Result { Win, Draw, Loss };

// Whether `line` (without its newline) is a result line, and which result it tells.
bool readResult(std::string line, Result& outcome);

}  // namespace curve
