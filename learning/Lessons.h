#pragma once
// What the learning agents learned, update by update, for a front end that shows a person what
// one game taught: while a Lessons lives on a thread, every update a learner makes on that
// thread is kept in it, in order, with what the rule computed it from. The learners print the
// same updates as their "Q(...)" lines; nothing about the learning changes.

#include <vector>

namespace learning {

struct Update {
    unsigned int board = 0;  // the record's board id
    int move = 0;
    float old = 0;
    float reward = 0;  // 0 on a move that does not end the game
    // The value the rule looks ahead to: of the move the agent would make in the position it
    // now faces (Q-learning's greedy choice, SARSA's draw); none when the game has ended.
    bool final = false;
    float next = 0;
    float alfa = 0, gamma = 0;
    float value = 0;  // the new value, as stored
};

class Lessons {
public:
    Lessons();
    ~Lessons();
    Lessons(const Lessons&) = delete;
    Lessons& operator=(const Lessons&) = delete;

    const std::vector<Update>& updates() const { return kept; }

private:
    friend void note(const Update& update);
    std::vector<Update> kept;
    Lessons* previous;
};

// Keeps `update` in the calling thread's Lessons, if one lives.
void note(const Update& update);

}  // namespace learning
