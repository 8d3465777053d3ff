#include "tools/serve/TrainingRun.h"

#include <chrono>
#include <new>
#include <nlohmann/json.hpp>

#include "analysis/Exact.h"
#include "base/Stop.h"

namespace serve {

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

TrainingRun::~TrainingRun() { shutdown(); }

bool TrainingRun::start(const trainloop::Settings& settings) {
    std::lock_guard<std::mutex> hold(mutex);
    if (busy.load()) return false;
    if (thread.joinable()) thread.join();
    busy = true;
    stopping = false;
    thread = std::thread([this, settings] { run(settings); });
    return true;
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

void TrainingRun::run(const trainloop::Settings& s) {
    try {
        train(s);
    } catch (const std::bad_alloc&) {
        // Out of memory in the middle of a game or a check: what the run learned is in the
        // table, and serve's stop saves it from the memory kept for it.
        keeper.learned();
        stop::outOfMemory();
        busy = false;
    }
}

void TrainingRun::train(trainloop::Settings s) {
    const auto start = std::chrono::steady_clock::now();
    events.reset({{"seed", s.seed},
                  {"running", true},
                  {"learner", trainloop::learnerWord(s)},
                  {"chunk", s.chunk},
                  {"maxGames", s.maxGames}});
    long long told = 0;
    const trainloop::Result result = trainloop::run(
        table, s,
        [&](const trainloop::Progress& p) {
            // Games were played since the last check: the table may have changed.
            if (p.check.games > told) keeper.learned();
            told = p.check.games;
            events.add("check", checkEvent(p));
            return true;
        },
        &stopping);
    // Games after the last check (a stop in the middle of a chunk) count too.
    if (result.games > told) keeper.learned();
    // A run that played no game (the table was at its target already) leaves FILE as it was;
    // "saved" says that this save wrote FILE, and no more.
    const bool saved = keeper.unsaved() && keeper.save();
    // Free before "done" goes out, so that a start sent on it is taken; that start first
    // joins this thread, so its "reset" still comes after this "done".
    busy = false;
    events.add("done", {{"certified", result.certified},
                        {"best", result.best},
                        {"stopped", result.stopped},
                        {"games", result.games},
                        {"seconds", since(start)},
                        {"saved", saved}});
}

}  // namespace serve
