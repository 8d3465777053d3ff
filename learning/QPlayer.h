#pragma once
// The Q-learning agent: plays the move of highest value, or a move that wins at once when it
// has one, and never explores. Before each move it pulls the value of its previous move
// towards the discounted value of the move it would choose now; at the end of a game, towards
// the reward (100 win, -50 draw, -100 loss). Its previous move carries over into the next game
// it plays, so each game's last value is pulled once more at the start of the next one.
//
// The rule is one-step tabular Q-learning (Watkins, 1989; Sutton and Barto, "Reinforcement
// Learning: An Introduction", 2nd ed., section 6.5): Q(s,a) += alfa * (r + delta * Q(s',a*) -
// Q(s,a)), with r = 0 until the end, s' the position the agent faces at its next move (the
// opponent's reply included, so the opponent is part of the environment) and a* the move it
// then chooses, which is the greedy one with an immediate win first rather than the plain
// maximum of the textbook.
//
// Where it stops working: the convergence results assume that every move of every position is
// tried again and again and that alfa shrinks over time; this agent never explores and keeps
// alfa fixed, so it learns only along the games its opponent leads it through, and values
// keep moving as long as the opponent's random choices do. It learns sign 1's view against one
// opponent at a time: what it learns against the minimax player need not hold against another.

#include <string>

#include "learning/AiPlayer.h"

class QPlayer : public AiPlayer {
public:
    // -1 for alfa or delta selects its default (0.3, 0.8).
    QPlayer(const std::string& name, int sign, float alfa, float delta);
    // The same, playing from and learning into `table`, which must outlive it.
    QPlayer(learning::Table& table, const std::string& name, int sign, float alfa, float delta);

    char getAction(IState* state) override;
    IState* takeAction(IState* state, char action) override;
    void gameEnded(IState* state) override;

private:
    float alfa;
    float delta;
    AiState* prevState = nullptr;  // a record of its table, never owned
    char prevAction = -1;
};
