#pragma once
// The line that ends every game a run prints, and the words a log is read back by.

#include <string_view>

#include "players/IPlayer.h"

namespace gameresult {

constexpr std::string_view kPrefix = "Fine gioco. Ha vinto: ";
// What stands after the prefix when nobody won.
constexpr std::string_view kDraw = "Parit\xE0";
// The names of the learning agents start with it (players/PlayerNames.h), so a log tells the
// learner's wins by it.
constexpr std::string_view kLearnerPrefix = "AI:";

// Prints the prefix and the winner's name, or kDraw for a null winner, on standard output.
void print(IPlayer* winner);

}  // namespace gameresult
