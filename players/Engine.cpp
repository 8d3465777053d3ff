#include "players/Engine.h"

#include <iostream>
#include <memory>

#include "board/Common.h"
#include "board/StdState.h"

Engine::Engine(IPlayer* first, IPlayer* second) : first(first), second(second) {}

Engine::~Engine() {}

IPlayer* Engine::startGame() {
    const float r = rndf();
    writeLine(std::cout, "r:" + formatNumber(static_cast<double>(r)));
    IPlayer* current = r < 0.5f ? first : second;

    // Held in a unique_ptr so that an exception from a player releases the position.
    std::unique_ptr<IState> state(new StdState(std::vector<char>(9, 0)));
    bool over = false;
    while (!over) {
        writeLine(std::cout, " -------  Tocca a: " + current->toString() + " -------");
        const char action = current->getAction(state.get());
        std::unique_ptr<IState> next(current->takeAction(state.get(), action));
        state = std::move(next);
        writeLine(std::cout, state->toString());
        if (state->isTerminal()) {
            first->gameEnded(state.get());
            second->gameEnded(state.get());
            over = true;
        }
        current = current == first ? second : first;
    }

    const int winner = state->getWinner();
    if (winner == 1 || winner == 2) {
        return first->getSign() == winner ? first : second;
    }
    return nullptr;
}
