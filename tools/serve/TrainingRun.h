#pragma once
// Training runs started from the page, one at a time, on a thread of their own: the same run
// as trisolo-tools train, through the tools' one training loop (service/TrainLoop.h) with
// its recipe, on serve's table, told as events (tools/serve/Events.h) and saved at its end
// when it played a game (a run on a certified table plays none and leaves FILE as it was).
// People may play meanwhile: their games read the values as they are learned.
//
// A run may be watched: it keeps to a pace of games a second that the person picks, and may
// change while it runs, and each check carries the last game of its chunk, move by move with
// the learner's values. The pace only makes the run wait between games; the games, their
// draws and what they teach are those of the run at full speed.
//
// A run that was stopped can be resumed where it stopped: it goes on with the games the run
// would have played without the stop (as long as no learning game changed the table
// meanwhile), told as the same run's events. A host without threads (the page without a
// server) plays the run in steps that it calls between its other work instead, and saves after
// every check, since its page may be closed at any moment.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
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
    // Where the games are played: on the run's own thread, or in the host's calls of step().
    enum class Host { Thread, Steps };
    TrainingRun(learning::Table& table, Keeper& keeper, Events& events, Host host = Host::Thread);
    ~TrainingRun();
    TrainingRun(const TrainingRun&) = delete;
    TrainingRun& operator=(const TrainingRun&) = delete;

    enum class Started { Yes, Busy, Refused };
    // Starts a run at `pace` games a second (0: as fast as the machine goes); Busy when one is
    // running. `first`, when given, runs before the run, while no other can start, and a false
    // answer starts nothing (Refused): training from an empty table empties it there.
    Started start(const trainloop::Settings& settings, long long pace,
                  const std::function<bool()>& first = {});
    // Goes on with the run stopped last, at `pace`; false when one is running or none is
    // stopped.
    bool resume(long long pace);
    // Runs `work` while no run is going on, so that none starts meanwhile; false, and `work`
    // not run, when one is.
    bool whileIdle(const std::function<void()>& work);
    // Asks the run to stop after the game in progress; false when none is running.
    bool stop();
    // Changes the pace of the run going on; false when none is running.
    bool setPace(long long gamesPerSecond);
    bool running() const { return busy.load(); }
    // Whether a stopped run waits to be resumed.
    bool resumable() const { return !busy.load() && paused.load(); }
    // The seed of the latest run.
    unsigned int seed() const { return latestSeed.load(); }
    // Stops the run and waits for its end (its save included).
    void shutdown();
    // For the Steps host: plays the run going on for at most `games` more games, the check at
    // the end of a chunk included, and fewer when its pace has no more due yet; false when no
    // run is going on.
    bool step(long long games);
    // For the Steps host: the milliseconds until the pace lets the next game begin (0 when it
    // may begin at once).
    long long dueIn();

private:
    using Clock = std::chrono::steady_clock;
    // Starts the games of `current`, after a `reset` or a `resume` event.
    void begin(long long pace);
    // The thread's body: the run, or its end for lack of memory, which stops serve.
    void run();
    // Plays the run on; true when it has ended or paused, told and saved.
    bool advance(long long games);
    // When the game after the run's first `played` may begin at the pace, which counts anew
    // when it changed or the run fell a second behind (a long check, a busy machine), rather
    // than catching up in a burst; now when the run goes at full speed.
    Clock::time_point due(long long played);
    // After each game on the Thread host: waits until the pace lets the next one begin.
    void paced(long long played);

    learning::Table& table;
    Keeper& keeper;
    Events& events;
    const Host host;
    std::mutex mutex;  // over starting and joining the thread, and the run it plays
    std::thread thread;
    std::atomic<bool> busy{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> paused{false};
    std::atomic<long long> pace{0};
    // The pace as the run last kept it, and the game and time it counts from.
    long long kept = 0;
    long long keptFrom = 0;
    Clock::time_point keptSince;
    trainloop::Watch watch;
    trainloop::Settings settings;  // the latest run's, set only between runs
    std::atomic<unsigned int> latestSeed{0};
    std::unique_ptr<trainloop::Run> current;
    long long told = 0;     // the games the last check told
    bool savedNow = false;  // a save after a check wrote FILE since the last done (Steps)
};

// The check event of `progress`, with its recorded game when it has one:
// {games, seconds, first, second, reached, suboptimal, shares, certified, givingAway, game}.
Json checkEvent(const trainloop::Progress& progress);

}  // namespace serve
