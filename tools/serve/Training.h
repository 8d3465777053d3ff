#pragma once
// Training runs started from the page, one at a time, on a thread of their own: the same run
// as trisolo-tools train (the program's learner against a chosen opponent on the shared
// table, an exact check before every chunk of games, until the check finds the greedy policy
// unbeatable from both seats, the games run out or a stop is asked for), told as events
// (tools/serve/Events.h) and saved at its end. People may play meanwhile: their games read
// the values as they are learned.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "tools/serve/Events.h"
#include "tools/serve/Keeper.h"

namespace serve {

// What a run trains with; the defaults are train's.
struct TrainSettings {
    bool sarsa = false;
    // A uniformly random opponent, or the noisy minimax player with this chance of a random move
    // (0 is the minimax trainer).
    bool randomOpponent = false;
    float noise = 0.45f;
    float alfa = 0.2f, delta = 0.8f, epsilon = 0.8f;
    long long chunk = 2500;
    long long maxGames = 1000000;
    unsigned int seed = 0;
};

// The games of a run, played on the calling thread.
class Trainer {
public:
    virtual ~Trainer() = default;
    // Plays up to `games` games, fewer when `stop` is set or a stop is requested (after the
    // game in progress); returns how many it played.
    virtual long long play(long long games, const std::atomic<bool>& stop) = 0;
};
// The program's learner and opponent on its engine, its random stream seeded as trisolo-tools
// train seeds its games for `settings.seed`, so that a run replays that command's run.
std::unique_ptr<Trainer> makeTrainer(learning::Table& table, const TrainSettings& settings);

class Training {
public:
    Training(learning::Table& table, Keeper& keeper, Events& events)
        : table(table), keeper(keeper), events(events) {}
    ~Training();
    Training(const Training&) = delete;
    Training& operator=(const Training&) = delete;

    // Starts a run; false when one is running.
    bool start(const TrainSettings& settings);
    // Asks the run to stop after the game in progress; false when none is running.
    bool stop();
    bool running() const { return busy.load(); }
    // Stops the run and waits for its end (its save included).
    void shutdown();

private:
    void run(TrainSettings settings);

    learning::Table& table;
    Keeper& keeper;
    Events& events;
    std::mutex mutex;  // over starting and joining the thread
    std::thread thread;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
};

}  // namespace serve
