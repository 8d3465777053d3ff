// trisolo: plays 3x3 tic-tac-toe against a person and learns it by reinforcement learning.

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "board/Common.h"
#include "board/Stop.h"
#include "driver/CommandLine.h"
#include "driver/Interactive.h"
#include "driver/Training.h"
#include "learning/AiPlayer.h"
#include "learning/DataFileLock.h"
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

// False, after saying why on standard error, when TRISOLO_SEED is set to something unusable.
bool seedTheRun() {
    unsigned int seed = 0;
    if (!chooseSeed(seed)) {
        writeLine(std::cerr, std::string("Valore di TRISOLO_SEED non valido: \"") +
                                 std::getenv("TRISOLO_SEED") +
                                 "\" (serve un intero decimale da 0 a 4294967295)");
        return false;
    }
    setProcessSeed(seed);
    seedRandom(seed);
    // The first draw after seeding is thrown away, as the program always has: seeded runs
    // then replay the very games their kept transcripts show.
    rand15();
    return true;
}

bool usesDataFile(int mode) { return mode != 3; }

}  // namespace

int main(int argc, char* argv[]) {
    console::init();
    stop::installHandlers();
    // The conventional flags are answered before the banner and the seed, so that they work
    // whatever TRISOLO_SEED holds; only the whole first argument counts as one.
    if (argc > 1) {
        const std::string_view first = argv[1];
        const bool help = first == "-h" || first == "--help";
        if (help || first == "--version") {
            console::write(console::Stream::Out,
                           help ? usageText() : std::string("trisolo " TRISOLO_VERSION "\n"));
            console::flush();
            return stop::requested() ? stop::status() : 0;  // a reader that has gone: 141
        }
    }

    writeLine(std::cout, "Inizio programma");
    if (!seedTheRun()) return 1;

    Settings settings;
    switch (parseCommandLine(argc, argv, settings)) {
        case ParseResult::Usage:
            console::write(console::Stream::Out, usageText());
            return 1;
        case ParseResult::BadMode:
            writeLine(std::cout, "Errore parametro <modalit\xE0>");
            return 1;
        case ParseResult::BadValue:
            writeLine(std::cerr, "Parametro " + settings.refusedName + " non valido: " +
                                     settings.refusedText + " (serve un numero finito)");
            return 1;
        case ParseResult::Run:
            break;
    }

    DataFileLock lock;
    if (usesDataFile(settings.mode) && !AiPlayer::ownDataFile(settings.fileName, lock)) return 1;
    bool inputEnded = false;
    try {
        runMode(settings);
    } catch (const InputEnded&) {
        inputEnded = true;  // the run has said so and kept what was learned
    }
    // A save that did not complete outweighs an interruption: the run may say it was
    // interrupted, but not that anything was saved.
    const bool saved = usesDataFile(settings.mode) && !AiPlayer::saveFailed();
    if (stop::requested()) {
        writeLine(std::cerr, saved ? "Programma interrotto: quanto appreso \xE8 stato salvato"
                                   : "Programma interrotto");
        if (usesDataFile(settings.mode) && !saved) return 1;
        return stop::status();
    }
    if (AiPlayer::saveFailed()) return 1;
    if (inputEnded) return 1;
    writeLine(std::cout, "Programma concluso correttamente");
    return 0;
}
