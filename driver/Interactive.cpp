#include "driver/Interactive.h"

#include <iostream>
#include <memory>
#include <new>

#include "base/Console.h"
#include "base/Stop.h"
#include "board/Common.h"
#include "driver/ProgramFile.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/Engine.h"
#include "players/GameResult.h"
#include "players/HumanPlayer.h"
#include "players/PlayerNames.h"
#include "players/TrainerPlayer.h"

void runInteractive(int mode, const std::string& fileName, float epsilon, float alfa, float delta) {
    // Declared so that they go in the order the run ends with: the engine, then the person,
    // then the computer player.
    std::unique_ptr<IPlayer> computer;
    auto person = std::make_unique<HumanPlayer>(playernames::kPerson, 2);
    switch (mode) {
        case 1:
            computer = std::make_unique<QPlayer>(playernames::kQLearningInGames, 1, alfa, delta);
            break;
        case 4:
            computer = std::make_unique<SarsaPlayer>(playernames::kSarsa, 1, epsilon, alfa, delta);
            break;
        default:
            computer = std::make_unique<TrainerPlayer>(playernames::kMinimaxInGames, 1);
            break;
    }
    const bool learns = mode == 1 || mode == 4;
    learning::Table& table = learning::Table::program();
    if (learns) programfile::load(table, fileName);

    auto engine = std::make_unique<Engine>(person.get(), computer.get());
    try {
        IPlayer* winner = engine->startGame();
        gameresult::print(winner);
    } catch (const InputEnded&) {
        // The person left mid-game; what the agent learned up to here is still kept.
        writeLine(std::cout, "Input terminato: partita interrotta");
        if (learns) programfile::save(table, fileName);
        throw;
    } catch (const std::bad_alloc&) {
        stop::outOfMemory();
    }
    if (learns) programfile::save(table, fileName);
}
