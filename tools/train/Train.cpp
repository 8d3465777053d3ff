/*
 * Runs one training command from seed to exit status. The file is locked, tested for writing and
 * loaded before a game is played; the training loop then works on the table in memory, reporting
 * through two callbacks, and the table is saved whether the run finished, was stopped or ran out
 * of memory. The status is chosen only after the save, a stop taking precedence over the result.
 * The command's callback merely prepares this work for the tool to start.
 */
#include "tools/train/Train.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

#include "analysis/BestUnbeatable.h"
#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "base/Numbers.h"
#include "base/Stop.h"
#include "base/Text.h"
#include "service/TrainLoop.h"
#include "storage/DataFileLock.h"
#include "tools/common/DataFiles.h"
#include "tools/common/ToolSeed.h"
#include "tools/train/TrainProgress.h"

namespace train {

namespace {

// The closing lines, each within 80 columns for runs of up to 99,999,999 games.
void summary(std::ostream& out, const learning::Table& table, bool certified, long long games,
             double seconds) {
    analysis::FrozenPolicy policy(table);
    // A run with no measured time shows a rate of 0 instead of dividing by zero.
    const double rate = seconds > 0 ? static_cast<double>(games) / seconds : 0.0;
    out << "certified: " << (certified ? "yes, unbeatable from both seats" : "no") << "; games "
        << games << ", " << numbers::fixed(seconds, 2) << " s, " << numbers::fixed(rate, 0)
        << "/s\n";
    exact::printRandomShares(out, policy);
    bestunbeatable::printBeside(out, policy);
    out << std::flush;
}

}  // namespace

int train(const TrainSettings& s, std::ostream& out, std::ostream& err) {
    stop::installHandlers();
    unsigned int seed = 0;
    // A null pointer tells the seed helper that no --seed was given; 0 cannot serve as that mark,
    // being a seed one may ask for.
    if (!toolseed::start("train", err, seed, s.seedGiven ? &s.seed : nullptr)) return 2;
    Progress progress(out, ::isatty(STDERR_FILENO) == 1);
    storage::DataFileLock lock;
    // The lock is taken before the load and lives until the function returns, so it covers the
    // save as well. Whether the file can be saved is asked now, before hours of play depend on it.
    if (!datafiles::claim("train", s.file, lock, err)) return 1;
    if (!datafiles::canSave("train", s.file, err)) return 1;
    learning::Table table;
    if (!datafiles::load("train", s.file, table, err).ok) return 1;
    progress.seeded(seed);

    // Copies only the part of the settings the loop knows; the seed is then replaced by the one
    // settled above, which may not have come from the options.
    trainloop::Settings settings = s;
    settings.seed = seed;
    trainloop::Result run;
    try {
        run = trainloop::run(
            table, settings,
            [&](const trainloop::Progress& p) {
                progress.checked(p.check);
                return true;
            },
            nullptr, [&](long long done, long long chunk) { progress.tick(done, chunk); });
        // Kept inside the try, since the closing analysis allocates too and a failure there must
        // still reach the save.
        summary(out, table, run.certified, run.games, progress.elapsed());
    } catch (const std::bad_alloc&) {
        // In the middle of a game or a check: what was learned so far is in the table, and the
        // save below has the memory kept for it.
        stop::outOfMemory();
    }
    const bool certified = run.certified;
    // A table that is certified but not at the best meets the goal only under --until certified;
    // otherwise it ends with status 3.
    const bool met = certified && (run.best || !s.untilBest);
    if (!datafiles::save("train", s.file, table, err)) return 1;
    if (stop::requested()) {
        // An output that failed is told once, by the tool, when the command returns.
        if (stop::cause() != stop::Cause::Output) {
            err << "trisolo-tools train: "
                << (stop::cause() == stop::Cause::Memory ? "out of memory" : "stopped")
                << "; what was learned is saved in " << text::escapeName(s.file) << "\n";
        }
        return stop::status();
    }
    if (!met) progress.advise(s, certified);
    return met ? 0 : 3;
}

void addCommand(CLI::App& tool, options::Work& work) {
    // CLI11 fills these strings while parsing, after this function has returned, so the callback
    // shares their ownership.
    auto words = std::make_shared<Words>();
    CLI::App* command = options::addCommand(
        tool, "train",
        "Train the table until it is unbeatable and at the best against random play");
    declare(*command, *words);
    command->callback([command, words, &work] {
        options::rejectExtras(*command);
        const TrainSettings settings = settingsOf(*command, *words);
        // The settings are captured by value because the work runs after the callback has ended.
        work = [settings] { return train(settings, std::cout, std::cerr); };
    });
}

}  // namespace train
