#pragma once
// The Q-learning agent: plays the move of highest value, or a move that wins at once when it
// has one, and never explores. Before each move it pulls the value of its previous move
// towards the discounted value of the move it would choose now; at the end of a game, towards
// the reward (100 win, -50 draw, -100 loss). Its previous move carries over into the next game
// it plays, so each game's last value is pulled once more at the start of the next one.

#include <string>

#include "learning/AiPlayer.h"

class QPlayer : public AiPlayer {
public:
    // -1 for alfa or delta selects its default (0.3, 0.8).
    QPlayer(const std::string& name, int sign, float alfa, float delta);

    char getAction(IState* state) override;
    IState* takeAction(IState* state, char action) override;
    void gameEnded(IState* state) override;

private:
    float alfa;
    float delta;
    AiState* prevState = nullptr;  // a record of the shared table, never owned
    char prevAction = -1;
};
