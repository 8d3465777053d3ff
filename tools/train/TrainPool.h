#pragma once
// The worker threads of a training run on the shared table, as in the program's threaded
// modes: each owns its learner, its opponent and its engine, seeded with workerSeed(k), and
// prints nothing. They play in chunks: a chunk of N games is shared out over all workers one
// game at a time, and every worker then waits at a barrier, so that the table holds still
// while the caller looks at it.

#include <atomic>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "tools/train/TrainOptions.h"

namespace train {

class Pool {
public:
    // Starts up to settings.workers threads; fewer when the system refuses one, which is said
    // on `err`.
    explicit Pool(const Settings& settings);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    int size() const { return static_cast<int>(threads.size()); }

    // Plays `games` games over all workers and returns once every worker waits at the barrier
    // again: early, after the games in progress, when a stop is requested. `tick` is called on
    // the calling thread now and then with the games of this chunk finished so far. Returns
    // the games played.
    long long playChunk(long long games, const std::function<void(long long)>& tick);

private:
    void work(int index);

    Settings settings;
    std::vector<boost::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, idle;
    unsigned long generation = 0;
    int running = 0;
    bool quitting = false;
    long long target = 0;
    std::atomic<long long> tickets{0};
    std::atomic<long long> finished{0};
};

}  // namespace train
