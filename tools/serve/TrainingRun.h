#pragma once
// Training runs started from the page, one at a time, on a thread of their own: the same run
// as trisolo-tools train, through the tools' one training loop (service/TrainLoop.h) with
// its recipe, on serve's table, told as events (tools/serve/Events.h) and saved at its end
// when it played a game (a run on a certified table plays none and leaves FILE as it was).
// People may play meanwhile: their games read the values as they are learned.
//
// A run that was stopped can be resumed where it stopped: it goes on with the games the run
// would have played without the stop (as long as no learning game changed the table
// meanwhile), told as the same run's events. A host without threads (the page without a
// server) plays the run in steps that it calls between its other work instead, and saves after
// every check, since its page may be closed at any moment.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "learning/Table.h"
#include "service/TrainLoop.h"
#include "tools/serve/Events.h"
#include "tools/serve/Keeper.h"

namespace serve {

class TrainingRun {
public:
    // Where the games are played: on the run's own thread, or in the host's calls of step().
    enum class Host { Thread, Steps };
    TrainingRun(learning::Table& table, Keeper& keeper, Events& events, Host host = Host::Thread);
    ~TrainingRun();
    TrainingRun(const TrainingRun&) = delete;
    TrainingRun& operator=(const TrainingRun&) = delete;

    // Starts a run; false when one is running.
    bool start(const trainloop::Settings& settings);
    // Goes on with the run stopped last; false when one is running or none is stopped.
    bool resume();
    // Asks the run to stop after the game in progress; false when none is running.
    bool stop();
    bool running() const { return busy.load(); }
    // Whether a stopped run waits to be resumed.
    bool resumable() const { return !busy.load() && paused.load(); }
    // The seed of the latest run.
    unsigned int seed() const { return settings.seed; }
    // Stops the run and waits for its end (its save included).
    void shutdown();
    // For the Steps host: plays the run going on for at most `games` more games, the check at
    // the end of a chunk included; false when no run is going on.
    bool step(long long games);

private:
    // Starts the games of `current`, after a `reset` or a `resume` event.
    void begin();
    // The thread's body: the run, or its end for lack of memory, which stops serve.
    void run();
    // Plays the run on; true when it has ended or paused, told and saved.
    bool advance(long long games);

    learning::Table& table;
    Keeper& keeper;
    Events& events;
    const Host host;
    std::mutex mutex;  // over starting and joining the thread, and the run it plays
    std::thread thread;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> paused{false};
    trainloop::Settings settings;
    std::unique_ptr<trainloop::Run> current;
    long long told = 0;     // the games the last check told
    bool savedNow = false;  // a save after a check wrote FILE since the last done (Steps)
};

}  // namespace serve
