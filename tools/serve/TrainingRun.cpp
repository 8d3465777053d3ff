#include "tools/serve/TrainingRun.h"

#include <algorithm>
#include <new>
#include <nlohmann/json.hpp>

#include "analysis/Exact.h"
#include "base/Stop.h"
#include "service/NextSteps.h"
#include "tools/serve/Views.h"

namespace serve {

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Json sharesOf(const trainlog::Check::Shares& s) {
    return {{"wins", s.wins}, {"draws", s.draws}, {"losses", s.losses}};
}

// A recorded game: {game, learnerFirst, winner, line, moves: [{cell, by, values, greedy}]},
// where `values` holds the learner's value of each cell before its move (null for a taken
// cell) and `greedy` the cell its greedy rule picks; the opponent's moves have neither. The
// learner plays X.
Json playedJson(const trainloop::Played& played) {
    Json moves = Json::array();
    std::vector<char> cells(9, 0);
    for (const trainloop::Played::Move& m : played.moves) {
        cells[static_cast<std::size_t>(m.cell)] = m.learner ? 1 : 2;
        Json move = {{"cell", m.cell}, {"by", m.learner ? "learner" : "opponent"}};
        if (m.learner) {
            Json values = Json::array();
            for (int cell = 0; cell < 9; ++cell) values.push_back(nullptr);
            for (std::size_t k = 0; k < m.actions.size(); ++k) {
                values[static_cast<std::size_t>(m.actions[k])] = shortest(m.values[k]);
            }
            move["values"] = std::move(values);
            move["greedy"] = m.greedy;
        }
        moves.push_back(std::move(move));
    }
    const char* winner = played.winner == 1 ? "learner" : played.winner == 2 ? "opponent" : "draw";
    return {{"game", played.game},
            {"learnerFirst", played.learnerFirst},
            {"winner", winner},
            {"line", winningLine(cells)},
            {"moves", std::move(moves)}};
}

// A setting as the page's form names it.
std::string fieldOf(nextsteps::Setting setting) {
    switch (setting) {
        case nextsteps::Setting::MaxGames:
            return "max games";
        case nextsteps::Setting::Opponent:
            return "opponent";
        case nextsteps::Setting::Chunk:
            return "chunk";
        case nextsteps::Setting::Second:
            return "second";
        case nextsteps::Setting::Alfa:
            return "alfa";
        case nextsteps::Setting::Learner:
            return "learner";
        case nextsteps::Setting::UntilCertified:
            // The page has no such setting: its runs go on to the best.
            return "";
    }
    return "";
}

}  // namespace

Json checkEvent(const trainloop::Progress& p) {
    const trainlog::Check& c = p.check;
    Json event = {{"games", c.games},
                  {"seconds", p.seconds},
                  {"first", exact::outcomeText(c.worstFirst)},
                  {"second", exact::outcomeText(c.worstSecond)},
                  {"reached", c.reached},
                  {"suboptimal", c.suboptimal},
                  {"shares", {{"first", sharesOf(c.first)}, {"second", sharesOf(c.second)}}},
                  {"certified", c.unbeatable()},
                  {"givingAway", p.givingAway},
                  {"game", nullptr}};
    if (p.game) event["game"] = playedJson(*p.game);
    return event;
}

TrainingRun::~TrainingRun() { shutdown(); }

TrainingRun::Started TrainingRun::start(const trainloop::Settings& settings, long long gamesPace,
                                        const std::function<bool()>& first) {
    std::lock_guard<std::mutex> hold(mutex);
    if (busy.load()) return Started::Busy;
    if (thread.joinable()) thread.join();
    if (first && !first()) return Started::Refused;
    busy = true;
    stopping = false;
    pace = gamesPace;
    thread = std::thread([this, settings] { run(settings); });
    return Started::Yes;
}

bool TrainingRun::whileIdle(const std::function<void()>& work) {
    std::lock_guard<std::mutex> hold(mutex);
    if (busy.load()) return false;
    work();
    return true;
}

bool TrainingRun::stop() {
    if (!busy.load()) return false;
    stopping = true;
    return true;
}

bool TrainingRun::setPace(long long gamesPerSecond) {
    if (!busy.load()) return false;
    pace = gamesPerSecond;
    return true;
}

void TrainingRun::shutdown() {
    std::lock_guard<std::mutex> hold(mutex);
    stopping = true;
    if (thread.joinable()) thread.join();
}

void TrainingRun::paced(long long played) {
    const long long now = pace.load();
    if (now <= 0) {
        kept = 0;
        return;
    }
    const Clock::time_point at = Clock::now();
    const auto due = [&] {
        return keptSince +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                   static_cast<double>(played - keptFrom) / static_cast<double>(kept)));
    };
    // A new pace counts from here; so does a run that fell a second behind (a long check, a
    // busy machine), rather than catching up in a burst.
    if (now != kept || at > due() + std::chrono::seconds(1)) {
        kept = now;
        keptFrom = played;
        keptSince = at;
        return;
    }
    // In short sleeps, so that a stop, or a faster pace, is heard at once.
    const auto slice = std::chrono::milliseconds(20);
    for (Clock::time_point t = at; t < due(); t = Clock::now()) {
        if (stopping.load() || stop::requested() || pace.load() != kept) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(due() - t, slice));
    }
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
    const auto start = Clock::now();
    events.reset({{"seed", s.seed},
                  {"running", true},
                  {"learner", trainloop::learnerWord(s)},
                  {"chunk", s.chunk},
                  {"maxGames", s.maxGames},
                  {"untilCertified", s.untilCertified}});
    long long told = 0;
    kept = 0;
    trainloop::Watch watch;
    watch.recordGames = true;
    watch.played = [this](long long played) { paced(played); };
    const trainloop::Result result = trainloop::run(
        table, s,
        [&](const trainloop::Progress& p) {
            // Games were played since the last check: the table may have changed.
            if (p.check.games > told) keeper.learned();
            told = p.check.games;
            events.add("check", checkEvent(p));
            return true;
        },
        &stopping, {}, &watch);
    // Games after the last check (a stop in the middle of a chunk) count too.
    if (result.games > told) keeper.learned();
    // A run that played no game (the table was at its target already) leaves FILE as it was;
    // "saved" says that this save wrote FILE, and no more.
    const bool saved = keeper.unsaved() && keeper.save();
    Json next = Json::array();
    // As train advises after a run whose games ran out before it reached its end.
    const bool met = result.certified && (result.best || !s.untilBest);
    if (!met && !result.stopped) {
        for (const std::string& step : nextsteps::after(s, result.certified, fieldOf)) {
            next.push_back(step);
        }
    }
    // Free before "done" goes out, so that a start sent on it is taken; that start first
    // joins this thread, so its "reset" still comes after this "done".
    busy = false;
    events.add("done", {{"certified", result.certified},
                        {"best", result.best},
                        {"stopped", result.stopped},
                        {"games", result.games},
                        {"seconds", since(start)},
                        {"saved", saved},
                        {"nextSteps", std::move(next)}});
}

}  // namespace serve
