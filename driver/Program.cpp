#include "driver/Program.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <string_view>

#include "base/Console.h"
#include "base/Numbers.h"
#include "base/Stop.h"
#include "base/Text.h"
#include "board/Common.h"
#include "driver/CommandLine.h"
#include "driver/Interactive.h"
#include "driver/ProgramFile.h"
#include "driver/Training.h"
#include "players/HumanPlayer.h"
#include "storage/DataFileLock.h"

namespace {

void runMode(const commandline::Settings& s) {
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
    if (!numbers::chooseSeed(seed)) {
        // Only a value that is set is refused; still, a string_view of null is undefined.
        const char* value = std::getenv("TRISOLO_SEED");
        writeLine(std::cerr, std::string("Valore di TRISOLO_SEED non valido: \"") +
                                 console::named(value ? value : "") +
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

// The training runs, which play without a person: one that could not keep what it learns
// plays nothing. Where a person plays, the games are the point, and a failed save is told at
// the end.
bool trainsUnattended(int mode) { return mode == 2 || mode == 5 || mode == 6; }

// The line on standard error that says why the run stopped early, and whether what it learned
// is saved (only a run that learns and whose save completed may say so).
void sayWhyStopped(bool saved) {
    const std::string kept = saved ? ": quanto appreso \xE8 stato salvato" : "";
    switch (stop::cause()) {
        case stop::Cause::Output:
            writeLine(std::cerr, "Errore di scrittura sullo standard output" +
                                     text::errorInBrackets(stop::detail()) + kept);
            break;
        case stop::Cause::Memory:
            writeLine(std::cerr, "Memoria esaurita" + kept);
            break;
        default:
            writeLine(std::cerr, "Programma interrotto" + kept);
            break;
    }
}

// Output that could not be written is a failure, said on standard error; a reader that has
// gone ends the program as the signal would have.
int statusAfterOutput(int status) {
    console::flush();
    if (stop::cause() == stop::Cause::Output) {
        sayWhyStopped(false);
        return 1;
    }
    return stop::cause() == stop::Cause::ClosedPipe ? stop::status() : status;
}

// The closing line and the exit status once the mode has run.
int finish(const commandline::Settings& settings, bool inputEnded, bool unsaved) {
    const bool learns = usesDataFile(settings.mode);
    if (noWorkerStarted()) return 1;  // it has said so, and played and saved nothing
    // A save that did not complete outweighs an interruption: the run may say it was
    // interrupted, but not that anything was saved.
    const bool saveFailed = learns && (unsaved || programfile::saveFailed());
    const bool completed = !stop::requested() && !inputEnded && !saveFailed;
    if (completed) writeLine(std::cout, "Programma concluso correttamente");
    console::flush();  // a failure to write it out is a stop request too
    if (stop::requested()) {
        sayWhyStopped(learns && !saveFailed);
        return saveFailed ? 1 : stop::status();
    }
    return completed ? 0 : 1;
}

int runWholeProgram(int argc, char* argv[]) {
    // The conventional flags are answered before the banner and the seed, so that they work
    // whatever TRISOLO_SEED holds; only the whole first argument counts as one.
    if (argc > 1) {
        const std::string_view first = argv[1];
        const bool help = first == "-h" || first == "--help";
        if (help || first == "--version") {
            console::write(
                console::Stream::Out,
                help ? commandline::usageText() : std::string("trisolo " TRISOLO_VERSION "\n"));
            return statusAfterOutput(0);
        }
    }

    writeLine(std::cout, "Inizio programma");
    if (!seedTheRun()) return statusAfterOutput(1);

    commandline::Settings settings;
    switch (commandline::parseCommandLine(argc, argv, settings)) {
        case commandline::ParseResult::Usage:
            console::write(console::Stream::Out, commandline::usageText());
            return statusAfterOutput(1);
        case commandline::ParseResult::BadMode:
            writeLine(std::cout, "Errore parametro <modalit\xE0>");
            return statusAfterOutput(1);
        case commandline::ParseResult::Refused:
            writeLine(std::cerr, settings.refusal);
            return statusAfterOutput(1);
        case commandline::ParseResult::Run:
            break;
    }

    storage::DataFileLock lock;
    if (usesDataFile(settings.mode) && !programfile::claim(settings.fileName, lock)) {
        return statusAfterOutput(1);
    }
    if (trainsUnattended(settings.mode) && !programfile::canSave(settings.fileName)) {
        return statusAfterOutput(1);
    }
    bool inputEnded = false, unsaved = false;
    try {
        runMode(settings);
    } catch (const InputEnded&) {
        inputEnded = true;  // the run has said so and kept what was learned
    } catch (const std::bad_alloc&) {
        stop::outOfMemory();  // before the run could save
        unsaved = true;
    }
    return finish(settings, inputEnded, unsaved);
}

}  // namespace

int runProgram(int argc, char* argv[]) {
    console::init();
    stop::installHandlers();
    try {
        return runWholeProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        // Before a mode began, or in its save: nothing can be claimed to be saved. The line
        // needs no memory of its own.
        stop::outOfMemory();
        console::flush();
        static const char kLine[] = "Memoria esaurita\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
        return 1;
    }
}
