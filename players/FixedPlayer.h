#pragma once
// What the players that do not learn share: a name, a sign, and the way a move becomes the
// next position.

#include <string>

#include "players/IPlayer.h"

namespace players {

class FixedPlayer : public IPlayer {
public:
    FixedPlayer(std::string name, int sign);
    ~FixedPlayer() override;

    std::string toString() override;
    IState* takeAction(IState* state, char action) override;
    void gameEnded(IState* state) override;
    char getSign() override;

private:
    std::string name;
    int sign;
};

}  // namespace players
