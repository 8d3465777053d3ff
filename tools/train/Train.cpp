#include "tools/train/Train.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>

#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "base/Console.h"
#include "base/Numbers.h"
#include "base/Stop.h"
#include "board/Common.h"
#include "storage/DataFileLock.h"
#include "tools/common/DataFiles.h"
#include "tools/common/Seed.h"
#include "tools/train/TrainPool.h"
#include "tools/train/TrainProgress.h"

namespace train {

namespace {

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
    unsigned int seed = 0;
    if (!toolseed::start("train", err, seed, s.seedGiven ? &s.seed : nullptr)) return 2;
    Progress progress(out, ::isatty(STDERR_FILENO) == 1);
    DataFileLock lock;
    if (!toolfiles::claim("train", s.file, lock, err)) return 1;
    if (!toolfiles::load("train", s.file, err).ok) return 1;

    long long games = 0;
    bool certified = false;
    {
        Pool pool(s);
        if (pool.size() == 0) return 1;
        certified = trainUntilCertified(s, pool, progress, games);
    }
    summary(out, certified, games, progress.elapsed());
    if (!toolfiles::save("train", s.file, err)) return 1;
    if (stop::requested()) {
        // An output that failed is told once, by the tool, when the command returns.
        if (stop::cause() != stop::Cause::Output) {
            err << "trisolo-tools train: stopped; what was learned is saved in " << s.file << "\n";
        }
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
