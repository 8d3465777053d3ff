#pragma once
// The person at the console: lists the free cells and reads a cell number from standard input
// until it names one of them.

#include <stdexcept>
#include <string>

#include "players/FixedPlayer.h"

// Thrown when standard input ends before a move was given, or the run is asked to stop at the
// prompt; the program stops on it.
class InputEnded : public std::runtime_error {
public:
    InputEnded() : std::runtime_error("input ended") {}
};

class HumanPlayer : public players::FixedPlayer {
public:
    HumanPlayer(std::string name, int sign);
    char getAction(IState* state) override;
};
