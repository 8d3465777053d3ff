#pragma once
// Training runs started from the page, one at a time, on a thread of their own: the same run
// as trisolo-tools train, through the tools' one training loop (service/TrainLoop.h) with
// its recipe, on serve's table, told as events (tools/serve/Events.h) and saved at its end
// when it played a game (a run on a certified table plays none and leaves FILE as it was).
// People may play meanwhile: their games read the values as they are learned.

#include <atomic>
#include <mutex>
#include <thread>

#include "learning/Table.h"
#include "service/TrainLoop.h"
#include "tools/serve/Events.h"
#include "tools/serve/Keeper.h"

namespace serve {

class TrainingRun {
public:
    TrainingRun(learning::Table& table, Keeper& keeper, Events& events)
        : table(table), keeper(keeper), events(events) {}
    ~TrainingRun();
    TrainingRun(const TrainingRun&) = delete;
    TrainingRun& operator=(const TrainingRun&) = delete;

    // Starts a run; false when one is running.
    bool start(const trainloop::Settings& settings);
    // Asks the run to stop after the game in progress; false when none is running.
    bool stop();
    bool running() const { return busy.load(); }
    // Stops the run and waits for its end (its save included).
    void shutdown();

private:
    // The thread's body: the run, or its end for lack of memory, which stops serve.
    void run(const trainloop::Settings& settings);
    void train(trainloop::Settings settings);

    learning::Table& table;
    Keeper& keeper;
    Events& events;
    std::mutex mutex;  // over starting and joining the thread
    std::thread thread;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
};

}  // namespace serve
