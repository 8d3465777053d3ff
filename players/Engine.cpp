#include "players/Engine.h"

#include <iostream>
#include <memory>
#include <typeinfo>

#include "base/Check.h"
#include "base/Console.h"
#include "board/Common.h"
#include "board/StdState.h"

Engine::Engine(IPlayer* first, IPlayer* second) : first(first), second(second) {}

Engine::~Engine() {}

IPlayer* Engine::startGame() {
    const float r = rndf();
    if (!console::silenced()) {
        console::Line line;
        line << "r:" << static_cast<double>(r);
        console::line(console::Stream::Out, line);
    }
    return playGame(r < 0.5f ? first : second);
}

IPlayer* Engine::playGame(IPlayer* opener) {
    IPlayer* current = opener;
    console::Line line;
    // A game nobody reads (a training run's, a judge's) makes none of its lines.
    const bool shown = !console::silenced();

    // Held in a unique_ptr so that an exception from a player releases the position.
    std::unique_ptr<IState> state(new StdState(board::emptyBoard()));
    bool over = false;
    while (!over) {
        if (shown) {
            line.clear();
            line << " -------  Tocca a: " << current->toString() << " -------";
            console::line(console::Stream::Out, line);
        }
        const char action = current->getAction(state.get());
        // A player that answers a taken cell would overwrite a mark and play on from a board no
        // game reaches; the id says which cells are free without copying the board.
        const unsigned int id = state->getBoardId();
        TRISOLO_CHECK(action >= 0 && action < board::kCells &&
                          id / board::kCellWeights[static_cast<int>(action)] % 3 == 0,
                      "player", current->toString(), "move", static_cast<int>(action), "board", id);
        std::unique_ptr<IState> next(current->takeAction(state.get(), action));
        state = std::move(next);
        // Every player answers with a StdState, whose drawing goes into a line on the stack; a
        // position of any other kind draws itself.
        const IState& now = *state;
        if (shown && typeid(now) == typeid(StdState)) {
            line.clear();
            static_cast<const StdState&>(now).draw(line);
            console::line(console::Stream::Out, line);
        } else if (shown) {
            writeLine(std::cout, state->toString());
        }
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
