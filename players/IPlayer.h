#pragma once
// A participant in a game. The player, not the engine, builds the successor position, so that
// a learning player can update its values at the moment it moves.

#include <string>

#include "board/IState.h"

class IPlayer {
public:
    virtual ~IPlayer() {}
    // Called only on this player's turn with a position that is not over; returns a free cell.
    virtual char getAction(IState* state) = 0;
    virtual std::string toString() = 0;
    // Returns a new position (owned by the caller): `state` with this player's sign on `action`.
    virtual IState* takeAction(IState* state, char action) = 0;
    // Called once per game on each player with the final position, which stays the engine's.
    virtual void gameEnded(IState* state) = 0;
    virtual char getSign() = 0;
};
