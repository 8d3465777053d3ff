#include "tools/serve/Training.h"

#include <algorithm>
#include <chrono>

#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "analysis/NoisyTrainer.h"
#include "base/Console.h"
#include "base/Stop.h"
#include "board/Common.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/Engine.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"

namespace serve {

namespace {

class EngineTrainer : public Trainer {
public:
    explicit EngineTrainer(const TrainSettings& s)
        : opponent(s.randomOpponent ? std::unique_ptr<IPlayer>(new RandomPlayer(names::kRandom, 2))
                                    : std::unique_ptr<IPlayer>(
                                          new NoisyTrainer(names::kMinimaxInTraining, 2, s.noise))),
          learner(s.sarsa ? std::unique_ptr<IPlayer>(
                                new SarsaPlayer(names::kSarsa, 1, s.epsilon, s.alfa, s.delta))
                          : std::unique_ptr<IPlayer>(
                                new QPlayer(names::kQLearningInTraining, 1, s.alfa, s.delta))),
          engine(opponent.get(), learner.get()) {
        // As train seeds the run for its seed: the process first, then its games' stream.
        setProcessSeed(s.seed);
        seedRandom(workerSeed(0));
    }

    long long play(long long games, const std::atomic<bool>& stop) override {
        long long played = 0;
        const console::Silence silence;  // the engine and the players print every move
        while (played < games && !stop.load() && !stop::requested()) {
            engine.startGame();
            ++played;
        }
        return played;
    }

private:
    // Declared in the order the program's runs keep: the opponent first, then the learner.
    std::unique_ptr<IPlayer> opponent;
    std::unique_ptr<IPlayer> learner;
    Engine engine;
};

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::unique_ptr<Trainer> makeTrainer(const TrainSettings& settings) {
    return std::make_unique<EngineTrainer>(settings);
}

Training::~Training() { shutdown(); }

bool Training::start(const TrainSettings& settings) {
    std::lock_guard<std::mutex> hold(mutex);
    if (busy.load()) return false;
    if (thread.joinable()) thread.join();
    busy = true;
    stopping = false;
    thread = std::thread([this, settings] { run(settings); });
    return true;
}

bool Training::stop() {
    if (!busy.load()) return false;
    stopping = true;
    return true;
}

void Training::shutdown() {
    std::lock_guard<std::mutex> hold(mutex);
    stopping = true;
    if (thread.joinable()) thread.join();
}

void Training::run(TrainSettings s) {
    const auto start = std::chrono::steady_clock::now();
    events.reset({{"seed", s.seed},
                  {"running", true},
                  {"learner", s.sarsa ? "sarsa" : "q"},
                  {"chunk", s.chunk},
                  {"maxGames", s.maxGames}});
    const std::unique_ptr<Trainer> trainer = makeTrainer(s);
    FrozenPolicy policy;
    long long games = 0;
    bool certified = false;
    // As train: a check before every chunk, and once more after a stop.
    for (;;) {
        const exact::Verdict v = exact::judgeBothSeats(policy);
        certified = v.unbeatable();
        events.add("check", {{"games", games},
                             {"seconds", since(start)},
                             {"first", exact::outcomeText(v.first)},
                             {"second", exact::outcomeText(v.second)},
                             {"reached", v.reached},
                             {"suboptimal", v.suboptimal},
                             {"shares",
                              {{"first", shares(exact::againstRandom(policy, true))},
                               {"second", shares(exact::againstRandom(policy, false))}}},
                             {"certified", certified}});
        if (certified || games >= s.maxGames || stopping.load() || stop::requested()) break;
        const long long chunk = std::min(s.chunk, s.maxGames - games);
        const long long played = trainer->play(chunk, stopping);
        games += played;
        if (played > 0) keeper.learned();
    }
    // A run that played no game (the table was certified already) leaves FILE as it was;
    // "saved" says that this save wrote FILE, and no more.
    const bool saved = keeper.unsaved() && keeper.save();
    // Free before "done" goes out, so that a start sent on it is taken; that start first
    // joins this thread, so its "reset" still comes after this "done".
    busy = false;
    events.add("done", {{"certified", certified},
                        {"stopped", !certified && games < s.maxGames},
                        {"games", games},
                        {"seconds", since(start)},
                        {"saved", saved}});
}

}  // namespace serve
