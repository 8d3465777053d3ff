#pragma once
// Training runs started from the page, one at a time, on a thread of their own: the same run
// as trisolo-tools train, through the tools' one training loop (service/TrainLoop.h) with
// its recipe, on serve's table, told as events (tools/serve/Events.h) and saved at its end
// when it played a game (a run on a certified table plays none and leaves FILE as it was).
// People may play meanwhile: their games read the values as they are learned.
//
// A run may be watched: it keeps to a pace of games a second that the person picks, and may
// change while it runs, and each check carries the last game of its chunk, move by move with
// the learner's values. The pace only makes the thread wait between games; the games, their
// draws and what they teach are those of the run at full speed.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "learning/Table.h"
#include "service/TrainLoop.h"
#include "tools/serve/Events.h"
#include "tools/serve/Json.h"
#include "tools/serve/Keeper.h"

namespace serve {

// The most games a second a pace may ask for; above it a pace is no slower than full speed.
constexpr long long kMostPace = 100000;

class TrainingRun {
public:
    TrainingRun(learning::Table& table, Keeper& keeper, Events& events)
        : table(table), keeper(keeper), events(events) {}
    ~TrainingRun();
    TrainingRun(const TrainingRun&) = delete;
    TrainingRun& operator=(const TrainingRun&) = delete;

    enum class Started { Yes, Busy, Refused };
    // Starts a run at `pace` games a second (0: as fast as the machine goes); Busy when one is
    // running. `first`, when given, runs before the run, while no other can start, and a false
    // answer starts nothing (Refused): training from an empty table empties it there.
    Started start(const trainloop::Settings& settings, long long pace,
                  const std::function<bool()>& first = {});
    // Runs `work` while no run is going on, so that none starts meanwhile; false, and `work`
    // not run, when one is.
    bool whileIdle(const std::function<void()>& work);
    // Asks the run to stop after the game in progress; false when none is running.
    bool stop();
    // Changes the pace of the run going on; false when none is running.
    bool setPace(long long gamesPerSecond);
    bool running() const { return busy.load(); }
    // Stops the run and waits for its end (its save included).
    void shutdown();

private:
    // The thread's body: the run, or its end for lack of memory, which stops serve.
    void run(const trainloop::Settings& settings);
    void train(trainloop::Settings settings);
    // After each game: waits until the pace lets the next one begin.
    void paced(long long played);

    learning::Table& table;
    Keeper& keeper;
    Events& events;
    std::mutex mutex;  // over starting and joining the thread
    std::thread thread;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
    std::atomic<long long> pace{0};
    // The pace as the run's thread last kept it, and the game and time it counts from.
    long long kept = 0;
    long long keptFrom = 0;
    std::chrono::steady_clock::time_point keptSince;
};

// The check event of `progress`, with its recorded game when it has one:
// {games, seconds, first, second, reached, suboptimal, shares, certified, game}.
Json checkEvent(const trainloop::Progress& progress);

}  // namespace serve
