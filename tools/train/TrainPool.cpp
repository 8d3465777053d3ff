/*
 * Plays chunks of games on long-lived threads that meet the caller at a barrier. The caller sets
 * the chunk's counters and raises the generation under the mutex; the workers wake, draw tickets
 * until they run out, and the last one to finish wakes the caller. Between chunks each worker
 * sleeps, keeping its players and engine.
 */
#include "tools/train/TrainPool.h"

#include <chrono>
#include <iostream>
#include <memory>

#include "analysis/NoisyTrainer.h"
#include "base/Console.h"
#include "base/Stop.h"
#include "board/Common.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/Engine.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"

namespace train {

namespace {

std::unique_ptr<IPlayer> makeLearner(const Settings& s) {
    if (s.learner == Learner::Sarsa) {
        return std::make_unique<SarsaPlayer>(names::kSarsa, 1, s.epsilon, s.alfa, s.delta);
    }
    return std::make_unique<QPlayer>(names::kQLearningInTraining, 1, s.alfa, s.delta);
}

std::unique_ptr<IPlayer> makeOpponent(const Settings& s) {
    if (s.randomOpponent) return std::make_unique<RandomPlayer>(names::kRandom, 2);
    return std::make_unique<NoisyTrainer>(names::kMinimaxInTraining, 2, s.noise);
}

}  // namespace

Pool::Pool(const Settings& settings) : settings(settings) {
    for (unsigned int k = 0; k < settings.workers; ++k) {
        try {
            threads.emplace_back([this, k] { work(static_cast<int>(k)); });
        } catch (const std::exception& e) {  // no thread to be had, or no memory for one
            std::cerr << "trisolo-tools: cannot start worker " << k << " (" << e.what()
                      << "); going on with " << k << "\n";
            // The workers already started stay in use; playChunk counts the threads that exist,
            // not the number asked for.
            break;
        }
    }
}

Pool::~Pool() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Set under the mutex, so that a worker between testing its condition and going to sleep
        // cannot miss the wake-up.
        quitting = true;
    }
    wake.notify_all();
    for (boost::thread& t : threads) t.join();
}

long long Pool::playChunk(long long games, const std::function<void(long long)>& tick) {
    std::unique_lock<std::mutex> hold(mutex);
    target = games;
    tickets = 0;
    finished = 0;
    // Must equal the number of threads, as each takes one off per chunk; with no threads it is 0
    // and the call returns at once with no games.
    running = size();
    ++generation;
    wake.notify_all();
    // The wait releases the mutex, but tick runs with it held, so tick must not call back into the
    // pool.
    while (!idle.wait_for(hold, std::chrono::milliseconds(100), [this] { return running == 0; })) {
        tick(finished.load());
    }
    return finished.load();
}

void Pool::work(int index) {
    seedRandom(workerSeed(index));
    console::Redirect silent(nullptr, nullptr);  // the players and the engine print every move
    // Declared in the order the program's runs keep: the engine goes first, then the players.
    std::unique_ptr<IPlayer> opponent = makeOpponent(settings);
    std::unique_ptr<IPlayer> learner = makeLearner(settings);
    Engine engine(opponent.get(), learner.get());

    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(mutex);
            // Comparing generations makes a worker join each chunk once, even after a spurious
            // wake-up or when the notification came before it began waiting.
            wake.wait(hold, [&] { return quitting || generation != seen; });
            if (quitting) return;
            seen = generation;
        }
        // With a target of 3 and two workers, tickets 0, 1 and 2 are played, and the workers that
        // draw 3 and 4 leave. The stop is tested before drawing, so a game in progress is
        // completed.
        while (!stop::requested() && tickets.fetch_add(1) < target) {
            engine.startGame();
            finished.fetch_add(1);
        }
        std::lock_guard<std::mutex> hold(mutex);
        if (--running == 0) idle.notify_all();
    }
}

}  // namespace train
