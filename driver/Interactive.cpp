#include "driver/Interactive.h"

#include <iostream>
#include <memory>

#include "board/Common.h"
#include "players/Engine.h"
#include "players/HumanPlayer.h"
#include "players/TrainerPlayer.h"

void runInteractive(int mode, const std::string& /*fileName*/, float /*epsilon*/, float /*alfa*/,
                    float /*delta*/) {
    // The learning players of modes 1 and 4 come with the learned-state table.
    if (mode != 3) return;

    std::unique_ptr<IPlayer> person(new HumanPlayer("Umano", 2));
    std::unique_ptr<IPlayer> computer(new TrainerPlayer("Min-Max", 1));
    std::unique_ptr<Engine> engine(new Engine(person.get(), computer.get()));

    IPlayer* winner = engine->startGame();
    writeLine(std::cout,
              "Fine gioco. Ha vinto: " + (winner ? winner->toString() : std::string("Parit\xE0")));

    engine.reset();
    person.reset();
    computer.reset();
}
