#pragma once
// The referee of one game at a time between two players on the 3x3 board: draws the first
// mover, alternates the players, prints every position and names the winner.

#include "players/IPlayer.h"

class Engine {
public:
    // The players stay the caller's; the engine only refers to them.
    Engine(IPlayer* first, IPlayer* second);
    virtual ~Engine();

    // Plays one whole game. Returns the winning player (one of the two given to the
    // constructor) or nullptr for a draw.
    IPlayer* startGame();
    // The same game after the draw: `opener`, one of the two players, moves first. For a
    // training run that chooses who opens itself; nothing is drawn here.
    IPlayer* playGame(IPlayer* opener);

private:
    IPlayer* first;
    IPlayer* second;
};
