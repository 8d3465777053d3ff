#pragma once
// The SARSA agent: plays the move of highest value with probability epsilon and otherwise a
// random move other than that one. It learns on-policy: the value of its previous move is
// pulled towards the discounted value of a move drawn afresh by the same rule in the position
// it now faces, and at the end of a game towards the reward (100 win, -50 draw, -100 loss).
// Every decision is traced on standard output.
//
// The rule is one-step tabular SARSA (Rummery and Niranjan, 1994; Sutton and Barto,
// "Reinforcement Learning: An Introduction", 2nd ed., section 6.4): Q(s,a) += alfa * (r + delta
// * Q(s',a') - Q(s,a)), where a' is the move the same exploring rule draws in s', so the values
// are those of the exploring policy itself, exploration's losses included. Here epsilon is the
// chance of the greedy move, the reverse of the textbook's epsilon.
//
// Where it stops working: with epsilon fixed below 1 the values never become those of the best
// play, only of play that keeps exploring, and with alfa fixed they keep moving; the greedy
// policy read from them can still be perfect, which the tools check exactly rather than
// assume. Like the Q-learning agent it learns sign 1's view against one opponent at a time.

#include <array>
#include <cstddef>
#include <string>

#include "board/StdState.h"
#include "learning/AiPlayer.h"

class SarsaPlayer : public AiPlayer {
public:
    // -1 for epsilon, alfa or delta selects its default (0.8, 0.3, 0.8).
    SarsaPlayer(const std::string& name, int sign, float epsilon, float alfa, float delta);
    // The same, playing from and learning into `table`, which must outlive it.
    SarsaPlayer(learning::Table& table, const std::string& name, int sign, float epsilon,
                float alfa, float delta);

    char getAction(IState* state) override;
    IState* takeAction(IState* state, char action) override;
    void gameEnded(IState* state) override;

private:
    float epsilon;
    float alfa;
    float delta;
    AiState* prevState = nullptr;  // a record of its table, never owned
    char prevAction = -1;
    // The last value list this player wrote, and the moves and values it was made from: the
    // update after a move draws its target in the position just listed, and lists it again.
    struct Listed {
        std::array<char, board::kCells> actions{};
        std::array<float, board::kCells> values{};
        std::size_t count = 0;
        std::string text;
    };
    Listed listed;
    void appendList(console::Line& line, const std::array<char, board::kCells>& actions,
                    const std::array<float, board::kCells>& values, std::size_t count);
};
