#pragma once
// The weak opponent: one random draw per move, uniform over the free cells.

#include <string>

#include "players/FixedPlayer.h"

class RandomPlayer : public players::FixedPlayer {
public:
    RandomPlayer(std::string name, int sign);
    char getAction(IState* state) override;
};
