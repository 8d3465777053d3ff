#include "tools/serve/TrainingRun.h"

#include <new>
#include <nlohmann/json.hpp>

#include "analysis/Exact.h"
#include "base/Stop.h"

namespace serve {

namespace {

Json sharesOf(const trainlog::Check::Shares& s) {
    return {{"wins", s.wins}, {"draws", s.draws}, {"losses", s.losses}};
}

Json checkEvent(const trainloop::Progress& p) {
    const trainlog::Check& c = p.check;
    return {{"games", c.games},
            {"seconds", p.seconds},
            {"first", exact::outcomeText(c.worstFirst)},
            {"second", exact::outcomeText(c.worstSecond)},
            {"reached", c.reached},
            {"suboptimal", c.suboptimal},
            {"shares", {{"first", sharesOf(c.first)}, {"second", sharesOf(c.second)}}},
            {"certified", c.unbeatable()},
            {"givingAway", p.givingAway}};
}

}  // namespace

TrainingRun::TrainingRun(learning::Table& table, Keeper& keeper, Events& events, Host host)
    : table(table), keeper(keeper), events(events), host(host) {}

TrainingRun::~TrainingRun() { shutdown(); }

bool TrainingRun::start(const trainloop::Settings& s) {
    std::lock_guard<std::mutex> hold(mutex);
    if (busy.load()) return false;
    if (thread.joinable()) thread.join();
    settings = s;
    current = std::make_unique<trainloop::Run>(table, s);
    told = 0;
    savedNow = false;
    events.reset({{"seed", s.seed},
                  {"running", true},
                  {"learner", trainloop::learnerWord(s)},
                  {"chunk", s.chunk},
                  {"maxGames", s.maxGames}});
    begin();
    return true;
}

bool TrainingRun::resume() {
    std::lock_guard<std::mutex> hold(mutex);
    if (busy.load() || !paused.load()) return false;
    if (thread.joinable()) thread.join();
    events.add("resume", {{"seed", settings.seed}, {"games", current->result().games}});
    begin();
    return true;
}

void TrainingRun::begin() {
    busy = true;
    stopping = false;
    paused = false;
    if (host == Host::Thread) thread = std::thread([this] { run(); });
}

bool TrainingRun::stop() {
    if (!busy.load()) return false;
    stopping = true;
    return true;
}

void TrainingRun::shutdown() {
    std::lock_guard<std::mutex> hold(mutex);
    stopping = true;
    if (thread.joinable()) thread.join();
}

bool TrainingRun::step(long long games) {
    if (host != Host::Steps || !busy.load()) return false;
    advance(games);
    return true;
}

void TrainingRun::run() {
    try {
        advance(-1);
    } catch (const std::bad_alloc&) {
        // Out of memory in the middle of a game or a check: what the run learned is in the
        // table, and serve's stop saves it from the memory kept for it.
        keeper.learned();
        stop::outOfMemory();
        busy = false;
    }
}

bool TrainingRun::advance(long long games) {
    const bool ended = current->advance(
        [&](const trainloop::Progress& p) {
            // Games were played since the last check: the table may have changed.
            if (p.check.games > told) keeper.learned();
            told = p.check.games;
            events.add("check", checkEvent(p));
            if (host == Host::Steps && keeper.unsaved()) savedNow = keeper.save() || savedNow;
            return true;
        },
        &stopping, {}, games);
    if (!ended && !current->paused()) return false;
    const trainloop::Result& result = current->result();
    // Games after the last check (a stop in the middle of a chunk) count too.
    if (result.games > told) keeper.learned();
    // A run that played no game (the table was at its target already) leaves FILE as it was;
    // "saved" says that this run's saves wrote FILE (the last one, or those after its checks
    // when nothing was learned since), and no more.
    const bool saved = keeper.unsaved() ? keeper.save() : savedNow;
    savedNow = false;
    paused = current->paused();
    // Free before "done" goes out, so that a start sent on it is taken; that start first
    // joins this thread, so its "reset" still comes after this "done".
    busy = false;
    events.add("done", {{"certified", result.certified},
                        {"best", result.best},
                        {"stopped", result.stopped},
                        {"resumable", current->paused()},
                        {"games", result.games},
                        {"seconds", result.seconds},
                        {"saved", saved}});
    return true;
}

}  // namespace serve
