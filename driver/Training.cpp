#include "driver/Training.h"

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <boost/thread/thread.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "base/Console.h"
#include "base/Stop.h"
#include "board/Common.h"
#include "driver/ProgramFile.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/Engine.h"
#include "players/GameResult.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"
#include "players/TrainerPlayer.h"

std::atomic<long long> nWinsMinMax{0};
// The learner's wins, whichever learner: mode 6's Q-learning agent counts here too.
std::atomic<long long> nWinsSarsa{0};
std::atomic<long long> nDrawGame{0};

namespace {

// One game with its lines (the game number, the engine's printout, the winner), counted as
// a win of the trainer, of the learner (any other winner) or a draw. The threaded runs count
// into the shared atomics, mode 5 into plain locals.
template <typename Count>
void playCounted(Engine& engine, IPlayer* trainer, long long game, int iterations,
                 Count& trainerWins, Count& learnerWins, Count& draws) {
    console::Line line;
    line << "### Iterazione numero: " << game << " of " << iterations << " ###";
    console::line(console::Stream::Out, line);
    IPlayer* winner = engine.startGame();
    if (winner == trainer) {
        ++trainerWins;
    } else if (winner) {
        ++learnerWins;
    } else {
        ++draws;
    }
    gameresult::print(winner);
}

bool gNoWorker = false;

// The body both workers share; the caller hands over the learner it made.
void trainAgainstMinMax(int index, int iterations, std::unique_ptr<IPlayer> learner) {
    seedRandom(workerSeed(index));
    // The worker's lines go to the writer a buffer at a time, not each under the writer's
    // lock, for which the workers would queue at every line.
    const console::OwnLines ownLines;
    // The Q-learning worker says the SARSA worker's name too: it is the line every log of
    // these runs has always carried.
    writeLine(std::cout, "threadTrainingSarsaVsMinMax()");
    auto trainer = std::make_unique<TrainerPlayer>(playernames::kMinimaxInTraining, 2);
    auto engine = std::make_unique<Engine>(trainer.get(), learner.get());

    int lastPrinted = -1;
    // Wider than the count, so that the last game of a count of 2147483647 cannot overflow.
    for (long long game = 1; game <= iterations && !stop::requested(); ++game) {
        playCounted(*engine, trainer.get(), game, iterations, nWinsMinMax, nWinsSarsa, nDrawGame);

        // In double precision: 100 * game would overflow an int for long runs.
        const int percent = static_cast<int>(static_cast<double>(game) / iterations * 100);
        if (percent % 10 == 0 && percent > lastPrinted) {
            lastPrinted = percent;
            console::Line line;
            line << "Thread #" << index << ": " << percent << "% done!";
            console::line(console::Stream::Err, line);
        }
    }
}

// A worker that runs out of memory stops the whole run, which then saves what was learned; an
// exception must not leave a thread, which would end the process unsaved.
template <typename Body>
void guarded(Body body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        stop::outOfMemory();
    }
}

void tally(const char* heading, const char* learnerWins, const char* rule) {
    writeLine(std::cerr, heading);
    writeLine(std::cerr, "Vittorie MinMax: " + std::to_string(nWinsMinMax.load()));
    writeLine(std::cerr, learnerWins + std::to_string(nWinsSarsa.load()));
    writeLine(std::cerr, "Parit\xE0: " + std::to_string(nDrawGame.load()));
    writeLine(std::cerr, rule);
}

// Starts the workers in index order, joins them in the same order, then tallies and saves.
void runThreaded(const std::string& fileName, int n_thread,
                 const std::function<boost::thread(int)>& startWorker, const char* heading,
                 const char* learnerWins) {
    learning::Table& table = learning::Table::program();
    programfile::load(table, fileName);
    std::vector<boost::thread> threads;
    threads.reserve(static_cast<std::size_t>(std::max(n_thread, 0)));
    // A stop request also ends the creation of workers: those running stop after their game.
    for (int k = 0; k < n_thread && !stop::requested(); ++k) {
        try {
            threads.push_back(startWorker(k));
        } catch (const std::exception& e) {  // no thread to be had, or no memory for one
            const std::string what =
                "Impossibile creare il thread #" + std::to_string(k) + " (" + e.what() + "): ";
            if (k == 0) {
                gNoWorker = true;
                writeLine(std::cerr, what + "nessuna partita giocata, il file resta com'era");
                return;
            }
            writeLine(std::cerr, what + "si continua con " + std::to_string(k) + " thread");
            break;
        }
    }
    for (boost::thread& t : threads) t.join();
    threads.clear();

    tally(heading, learnerWins, "##############################");
    programfile::save(table, fileName);
}

}  // namespace

void threadTrainingSarsaVsMinMax(int index, int iterations, float epsilon, float alfa,
                                 float delta) {
    guarded([&] {
        trainAgainstMinMax(
            index, iterations,
            std::make_unique<SarsaPlayer>(playernames::kSarsa, 1, epsilon, alfa, delta));
    });
}

void threadTrainingQLearningVsMinMax(int index, int iterations, float alfa, float delta) {
    guarded([&] {
        trainAgainstMinMax(
            index, iterations,
            std::make_unique<QPlayer>(playernames::kQLearningInTraining, 1, alfa, delta));
    });
}

bool noWorkerStarted() { return gNoWorker; }

void runSarsaVsMinMax(const std::string& fileName, int iterations, float epsilon, float alfa,
                      float delta, int n_thread) {
    runThreaded(
        fileName, n_thread,
        [&](int k) {
            return boost::thread(
                boost::bind(&threadTrainingSarsaVsMinMax, k, iterations, epsilon, alfa, delta));
        },
        "######## Riepilogo: #########", "Vittorie Sarsa: ");
}

void runQLearningVsMinMax(const std::string& fileName, int iterations, float alfa, float delta,
                          int n_thread) {
    runThreaded(
        fileName, n_thread,
        [&](int k) {
            return boost::thread(
                boost::bind(&threadTrainingQLearningVsMinMax, k, iterations, alfa, delta));
        },
        "######### Riepilogo: #########", "Vittorie Q-Learning: ");
}

void runSarsaVsRandom(const std::string& fileName, int iterations, float epsilon, float alfa,
                      float delta) {
    // One thread's many lines: into a buffer of its own, without the writer's lock per line.
    const console::OwnLines ownLines;
    // Declared so that they go in the order the run ends with: the engine, then the random
    // player, then the SARSA player.
    std::unique_ptr<IPlayer> sarsa;
    auto random = std::make_unique<RandomPlayer>(playernames::kRandom, 2);
    sarsa = std::make_unique<SarsaPlayer>(playernames::kSarsa, 1, epsilon, alfa, delta);
    programfile::load(learning::Table::program(), fileName);
    auto engine = std::make_unique<Engine>(random.get(), sarsa.get());

    long long randomWins = 0, sarsaWins = 0, draws = 0;
    guarded([&] {
        for (long long game = 1; game <= iterations && !stop::requested(); ++game) {
            playCounted(*engine, random.get(), game, iterations, randomWins, sarsaWins, draws);
        }
    });
    writeLine(std::cout, "### Riepilogo: ###");
    writeLine(std::cout, "Vittorie " + random->toString() + ": " + std::to_string(randomWins));
    writeLine(std::cout, "Vittorie " + sarsa->toString() + ": " + std::to_string(sarsaWins));
    writeLine(std::cout, "Parit\xE0: " + std::to_string(draws));
    programfile::save(learning::Table::program(), fileName);
}
