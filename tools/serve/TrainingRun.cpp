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

TrainingRun::TrainingRun(learning::Table& table, Keeper& keeper, Events& events, Host host)
    : table(table), keeper(keeper), events(events), host(host) {
    watch.recordGames = true;
    watch.played = [this](long long played) {
        // At full speed a game costs no clock reading.
        if (pace.load() <= 0) {
            kept = 0;
        } else if (this->host == Host::Thread) {
            paced(played);
        } else {
            due(played);
        }
    };
}

TrainingRun::~TrainingRun() { shutdown(); }

TrainingRun::Started TrainingRun::start(const trainloop::Settings& s, long long gamesPace,
                                        const std::function<bool()>& first) {
    std::lock_guard<std::mutex> hold(mutex);
    if (busy.load()) return Started::Busy;
    if (thread.joinable()) thread.join();
    if (first && !first()) return Started::Refused;
    settings = s;
    latestSeed = s.seed;
    current = std::make_unique<trainloop::Run>(table, s, &watch);
    told = 0;
    savedNow = false;
    events.reset({{"seed", s.seed},
                  {"running", true},
                  {"learner", trainloop::learnerWord(s)},
                  {"chunk", s.chunk},
                  {"maxGames", s.maxGames},
                  {"untilCertified", s.untilCertified}});
    begin(gamesPace);
    return Started::Yes;
}

bool TrainingRun::resume(long long gamesPace) {
    std::lock_guard<std::mutex> hold(mutex);
    if (busy.load() || !paused.load()) return false;
    if (thread.joinable()) thread.join();
    events.add("resume", {{"seed", settings.seed}, {"games", current->result().games}});
    begin(gamesPace);
    return true;
}

void TrainingRun::begin(long long gamesPace) {
    busy = true;
    stopping = false;
    paused = false;
    pace = gamesPace;
    kept = 0;
    if (host == Host::Thread) thread = std::thread([this] { run(); });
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

TrainingRun::Clock::time_point TrainingRun::due(long long played) {
    const long long now = pace.load();
    if (now <= 0) {
        kept = 0;
        return Clock::time_point::min();
    }
    const Clock::time_point at = Clock::now();
    const Clock::time_point next =
        keptSince + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                        static_cast<double>(played - keptFrom) / static_cast<double>(kept)));
    if (now != kept || at > next + std::chrono::seconds(1)) {
        kept = now;
        keptFrom = played;
        keptSince = at;
        return at;
    }
    return next;
}

void TrainingRun::paced(long long played) {
    const Clock::time_point until = due(played);
    // In short sleeps, so that a stop, or a faster pace, is heard at once.
    const auto slice = std::chrono::milliseconds(20);
    for (Clock::time_point t = Clock::now(); t < until; t = Clock::now()) {
        if (stopping.load() || stop::requested() || pace.load() != kept) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(until - t, slice));
    }
}

long long TrainingRun::dueIn() {
    if (!busy.load() || !current || pace.load() <= 0) return 0;
    const Clock::duration wait = due(current->result().games) - Clock::now();
    return std::max<long long>(0,
                               std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
}

bool TrainingRun::step(long long games) {
    if (host != Host::Steps || !busy.load()) return false;
    long long most = games;
    if (pace.load() > 0 && !stopping.load()) {
        // The games due by now at the pace, and no more: the host calls again when dueIn says.
        const long long played = current->result().games;
        const Clock::time_point next = due(played);
        const Clock::time_point at = Clock::now();
        long long dueNow = 0;
        if (next <= at) {
            dueNow = 1 + static_cast<long long>(std::chrono::duration<double>(at - next).count() *
                                                static_cast<double>(kept));
        }
        most = std::min(most, dueNow);
    }
    advance(most);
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
    Json next = Json::array();
    // As train advises after a run whose games ran out before it reached its end.
    const bool met = result.certified && (result.best || !settings.untilBest);
    if (!met && !result.stopped) {
        for (const std::string& step : nextsteps::after(settings, result.certified, fieldOf)) {
            next.push_back(step);
        }
    }
    // Free before "done" goes out, so that a start sent on it is taken; that start first
    // joins this thread, so its "reset" still comes after this "done".
    busy = false;
    events.add("done", {{"certified", result.certified},
                        {"best", result.best},
                        {"stopped", result.stopped},
                        {"resumable", current->paused()},
                        {"games", result.games},
                        {"seconds", result.seconds},
                        {"saved", saved},
                        {"nextSteps", std::move(next)}});
    return true;
}

}  // namespace serve
