#pragma once
// The SARSA agent: plays the move of highest value with probability epsilon and otherwise a
// random move other than that one. It learns on-policy: the value of its previous move is
// pulled towards the discounted value of a move drawn afresh by the same rule in the position
// it now faces, and at the end of a game towards the reward (100 win, -50 draw, -100 loss).
// Every decision is traced on standard output.

#include <string>

#include "learning/AiPlayer.h"

class SarsaPlayer : public AiPlayer {
public:
    // -1 for epsilon, alfa or delta selects its default (0.8, 0.3, 0.8).
    SarsaPlayer(const std::string& name, int sign, float epsilon, float alfa, float delta);

    char getAction(IState* state) override;
    IState* takeAction(IState* state, char action) override;
    void gameEnded(IState* state) override;

private:
    float epsilon;
    float alfa;
    float delta;
    AiState* prevState = nullptr;  // a record of the shared table, never owned
    char prevAction = -1;
};
