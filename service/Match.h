#pragma once
// The one loop of a person, or a program that calls in, against an agent: trisolo-tools play,
// the page's games and the Python module's single-agent environment all play through it, so
// that they keep one rule of turns. players/Engine stays the referee of agent against agent.
//
// The caller hands in a cell; the agent, any player, answers at once unless the game is over,
// asked as the engine asks it (getAction, then takeAction on the same position), and it always
// hears gameEnded when the game ends, so that a learning agent learns as in modes 1 and 4 and a
// frozen policy only reads. The agent's own console lines (the learners print every update) are
// not the caller's to show and are dropped.
//
// A step that fails leaves the match as it was before it: a move that is no move changes
// nothing and says why; an agent that throws (a Python opponent that raises, an allocation that
// fails) or answers a cell that is not free leaves the position, the turn and the last answer as
// they were, and the error goes on to the caller. What a learning agent wrote into its table
// before it failed stays written.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "players/IPlayer.h"

namespace service {

class Match {
public:
    // An agent that answered a cell that is not free, or none at all.
    class BadAnswer : public std::runtime_error {
    public:
        BadAnswer(int cell, const std::vector<char>& cells);
        const int cell;
        const std::vector<char> cells;  // the position it answered on
    };

    // Called with the position before each move of the agent, for a front end that shows what the
    // agent sees (its values) before it moves.
    using Watch = std::function<void(const std::vector<char>& cells)>;

    // `agent` plays its own sign and must outlive the match; the caller plays the other. When
    // the caller does not open, the agent moves at once, as a step does (and may fail as one).
    Match(IPlayer& agent, bool callerFirst, Watch beforeAgent = {});

    // The caller takes `cell`, and the agent answers unless that ended the game. Empty when the
    // move was made; else why it is no move ("cell 4 is taken"), and nothing changed.
    std::string play(int cell);
    // Why `cell` is no move for the caller now; empty when it is one.
    std::string whyNot(int cell) const;

    const std::vector<char>& cells() const { return position; }
    bool over() const { return ended; }
    // The sign holding a line once the game is over; 0 for a draw or a game going on.
    int winner() const;
    char agentSign() const { return agentMark; }
    char callerSign() const { return callerMark; }
    bool callerToMove() const { return !ended && callerTurn; }
    // The agent's answer to the caller's last move, or its opening move: -1 for none.
    int agentMove() const { return lastAnswer; }

private:
    void agentMoves();
    void end();

    IPlayer& agent;
    Watch beforeAgent;
    const char agentMark;
    const char callerMark;
    std::vector<char> position;
    bool callerTurn;
    bool ended = false;
    int lastAnswer = -1;
};

}  // namespace service
