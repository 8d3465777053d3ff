#include "tools/Train.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "board/Common.h"
#include "board/Console.h"
#include "board/Stop.h"
#include "learning/AiPlayer.h"
#include "learning/DataFileLock.h"
#include "tools/Exact.h"
#include "tools/FrozenPolicy.h"
#include "tools/TrainPool.h"
#include "tools/TrainProgress.h"

namespace train {

namespace {

// The run's claim on its data file, held from before the load to after the save, so that no
// other run learns into the same file meanwhile.
bool claimDataFile(const std::string& file, DataFileLock& lock, std::ostream& err) {
    switch (lock.acquire(file)) {
        case DataFileLock::Status::Busy:
            err << "trisolo-tools train: " << file << " is in use by another run\n";
            return false;
        case DataFileLock::Status::NotAFile:
            err << "trisolo-tools train: the lock file " << lock.lockPath()
                << " is not a regular file, so " << file << " is not used\n";
            return false;
        default:
            return true;
    }
}

// The program's loader, its lines kept off the screen: a missing file is a first run.
void loadTable(const std::string& file, std::ostream& err) {
    std::string said;
    {
        console::Redirect capture(&said, &said);
        AiPlayer::loadData(file);
    }
    if (::access(file.c_str(), F_OK) == 0 && !said.empty()) {
        err << "trisolo-tools train: " << said;
    }
}

// The program's save, its lines kept off the screen unless it fails.
bool saveTable(const std::string& file, std::ostream& err) {
    std::string said, failures;
    {
        console::Redirect capture(&said, &failures);  // a failure is said on both streams
        AiPlayer::saveData(file);
    }
    if (!AiPlayer::saveFailed()) return true;
    err << "trisolo-tools train: the table was not saved: " << failures;
    return false;
}

// Plays chunk after chunk, checking before each, until the check certifies the table, the
// games run out or a stop is asked for. Returns whether the table is certified.
bool trainUntilCertified(const Settings& s, Pool& pool, Progress& progress, long long& games) {
    FrozenPolicy policy;
    for (;;) {
        const exact::Verdict verdict = exact::judgeBothSeats(policy);
        progress.checked(games, verdict);
        if (verdict.unbeatable()) return true;
        if (games >= s.maxGames || stop::requested()) return false;
        const long long chunk = std::min<long long>(s.chunk, s.maxGames - games);
        games += pool.playChunk(chunk, [&](long long done) { progress.tick(done, chunk); });
    }
}

void summary(std::ostream& out, bool certified, long long games, double seconds) {
    FrozenPolicy policy;
    char time[64];
    std::snprintf(time, sizeof time, "%.2f s (%.0f games/s)", seconds,
                  seconds > 0 ? games / seconds : 0.0);
    out << "certified: " << (certified ? "yes, unbeatable from both seats" : "no") << "; games "
        << games << ", " << time << "\n";
    exact::printRandomShares(out, policy);
    out << std::flush;
}

}  // namespace

int train(const Settings& s, std::ostream& out, std::ostream& err) {
    stop::installHandlers();
    // A closed standard output must fail a write, not end the run before its save.
    ::signal(SIGPIPE, SIG_IGN);
    unsigned int seed = s.seed;
    if (!s.seedGiven && !chooseSeed(seed)) {
        err << "trisolo-tools train: TRISOLO_SEED must be a whole number from 0 to 4294967295\n";
        return 2;
    }
    setProcessSeed(seed);
    seedRandom(seed);
    Progress progress(out, ::isatty(STDERR_FILENO) == 1);
    DataFileLock lock;
    if (!claimDataFile(s.file, lock, err)) return 1;
    loadTable(s.file, err);

    long long games = 0;
    bool certified = false;
    {
        Pool pool(s);
        if (pool.size() == 0) return 1;
        certified = trainUntilCertified(s, pool, progress, games);
    }
    summary(out, certified, games, progress.elapsed());
    if (!saveTable(s.file, err)) return 1;
    if (stop::requested()) {
        err << "trisolo-tools train: stopped; what was learned is saved in " << s.file << "\n";
        return stop::status();
    }
    return certified ? 0 : 3;
}

void addCommand(CLI::App& tool, options::Work& work) {
    auto words = std::make_shared<Words>();
    CLI::App* command = options::addCommand(
        tool, "train", "Train the table until the exact check finds it unbeatable");
    declare(*command, *words);
    command->callback([command, words, &work] {
        options::rejectExtras(*command);
        const Settings settings = settingsOf(*command, *words);
        work = [settings] { return train(settings, std::cout, std::cerr); };
    });
}

}  // namespace train
