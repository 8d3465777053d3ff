#pragma once
// The opponent of the training runs: a sparring partner that aims at its pupil's
// weaknesses. Where the latest check found that the pupil's greedy policy can be forced to
// lose, it plays one of the refuting moves (exact::refutations) with probability q; once the
// pupil has played a move that the best unbeatable player (analysis/BestUnbeatable.h) would
// not play in a game, whether it gave away minimax value (let a forced win go, threw a draw
// away) or kept it but wins less often against random play, it plays best moves to the end of
// that game, so that such a move never pays more than a draw; otherwise it plays as the noisy
// minimax player with probability p of a random move. So the moves that keep the most wins
// are the only ones whose games can still be won: a learner that maximises its return learns
// the best unbeatable moves, whatever the reward of a draw, as long as a win is worth more.
//
// Draws per move, from the calling thread's generator: when it plays best moves to the end,
// one `rndi(c - 1)` over the c best moves; else at a position it has a refutation for, one
// `rndf()`, and if that is below q one `rndi(r - 1)` over the r refuting moves in ascending
// cell order; else the noisy minimax player's draws. It judges the pupil's moves from the board
// after its own last move, so it must see every game to its end (gameEnded starts the next one).

#include <map>
#include <string>
#include <vector>

#include "analysis/NoisyMinimaxPlayer.h"

namespace analysis {

class SparringTrainer : public NoisyMinimaxPlayer {
public:
    SparringTrainer(std::string name, int sign, float p, float q);

    // The refutations of the latest check, by board id, kept until the next one.
    void aimAt(std::map<unsigned int, unsigned> refutations);

    char getAction(IState* state) override;
    void gameEnded(IState* state) override;

private:
    // Whether the pupil's move since this player's last one is not a best unbeatable one.
    bool pupilGaveAway(const std::vector<char>& cells);

    float q;
    std::map<unsigned int, unsigned> refutations;
    std::vector<char> lastBoard;  // after its own last move; the empty board at a game's start
    bool punishing = false;
};

}  // namespace analysis
