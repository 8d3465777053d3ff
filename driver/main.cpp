// trisolo: plays 3x3 tic-tac-toe against a person and learns it by reinforcement learning.

#include <iostream>

#include "board/Common.h"
#include "driver/CommandLine.h"
#include "driver/Interactive.h"
#include "driver/Training.h"
#include "players/HumanPlayer.h"

namespace {

void runMode(const Settings& s) {
    switch (s.mode) {
        case 2:
            runSarsaVsMinMax(s.fileName, s.iterations, s.epsilon, s.alfa, s.delta, s.n_thread);
            break;
        case 5:
            runSarsaVsRandom(s.fileName, s.iterations, s.epsilon, s.alfa, s.delta);
            break;
        case 6:
            runQLearningVsMinMax(s.fileName, s.iterations, s.alfa, s.delta, s.n_thread);
            break;
        default:
            runInteractive(s.mode, s.fileName, s.epsilon, s.alfa, s.delta);
            break;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    writeLine(std::cout, "Inizio programma");
    const unsigned int seed = chooseSeed();
    setProcessSeed(seed);
    seedRandom(seed);
    rand15();

    Settings settings;
    switch (parseCommandLine(argc, argv, settings)) {
        case ParseResult::Usage:
            std::cout << usageText() << std::flush;
            return 1;
        case ParseResult::BadMode:
            writeLine(std::cout, "Errore parametro <modalit\xE0>");
            return 1;
        case ParseResult::Run:
            break;
    }

    try {
        runMode(settings);
    } catch (const InputEnded&) {
        return 1;  // the run has said so and kept what was learned
    }
    writeLine(std::cout, "Programma concluso correttamente");
    return 0;
}
