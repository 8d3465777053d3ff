#include "driver/Training.h"

#include <boost/bind/bind.hpp>
#include <boost/thread/thread.hpp>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "board/Common.h"
#include "learning/AiPlayer.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/Engine.h"
#include "players/RandomPlayer.h"
#include "players/TrainerPlayer.h"

std::atomic<int> nWinsMinMax{0};
std::atomic<int> nWinsSarsa{0};
std::atomic<int> nDrawGame{0};

namespace {

// One game with its lines (the game number, the engine's printout, the winner), counted as
// a win of the trainer, of the learner (any other winner) or a draw. The threaded runs count
// into the shared atomics, mode 5 into plain locals.
template <typename Count>
void playCounted(Engine& engine, IPlayer* trainer, int game, int iterations, Count& trainerWins,
                 Count& learnerWins, Count& draws) {
    writeLine(std::cout, "### Iterazione numero: " + std::to_string(game) + " of " +
                             std::to_string(iterations) + " ###");
    IPlayer* winner = engine.startGame();
    if (winner == trainer) {
        ++trainerWins;
    } else if (winner) {
        ++learnerWins;
    } else {
        ++draws;
    }
    writeLine(std::cout,
              "Fine gioco. Ha vinto: " + (winner ? winner->toString() : std::string("Parit\xE0")));
}

// The body both workers share; the caller hands over the learner it made.
void trainAgainstMinMax(int index, int iterations, std::unique_ptr<IPlayer> learner) {
    seedRandom(workerSeed(index));
    writeLine(std::cout, "threadTrainingSarsaVsMinMax()");
    std::unique_ptr<IPlayer> trainer(new TrainerPlayer("Min-Max algorithm", 2));
    std::unique_ptr<Engine> engine(new Engine(trainer.get(), learner.get()));

    int lastPrinted = -1;
    for (int game = 1; game <= iterations; ++game) {
        playCounted(*engine, trainer.get(), game, iterations, nWinsMinMax, nWinsSarsa, nDrawGame);

        // In double precision: 100 * game would overflow an int for long runs.
        const int percent = static_cast<int>(static_cast<double>(game) / iterations * 100);
        if (percent % 10 == 0 && percent > lastPrinted) {
            lastPrinted = percent;
            writeLine(std::cerr, "Thread #" + std::to_string(index) + ": " +
                                     std::to_string(percent) + "% done!");
        }
    }
    engine.reset();
    trainer.reset();
    learner.reset();
}

// Starts the workers in index order, joins them in the same order, then tallies and saves.
void runThreaded(const std::string& fileName, int n_thread,
                 const std::function<boost::thread*(int)>& startWorker,
                 const char* const summary[3]) {
    AiPlayer::loadData(fileName);
    std::vector<boost::thread*> threads;
    for (int k = 0; k < n_thread; ++k) {
        try {
            threads.push_back(startWorker(k));
        } catch (const std::exception& e) {  // no thread to be had, or no memory for one
            writeLine(std::cerr, "Impossibile creare il thread #" + std::to_string(k) + " (" +
                                     e.what() + "): si continua con " + std::to_string(k) +
                                     " thread");
            break;
        }
    }
    for (boost::thread* t : threads) t->join();
    for (boost::thread* t : threads) delete t;

    writeLine(std::cerr, summary[0]);
    writeLine(std::cerr, "Vittorie MinMax: " + std::to_string(nWinsMinMax.load()));
    writeLine(std::cerr, std::string(summary[1]) + std::to_string(nWinsSarsa.load()));
    writeLine(std::cerr, "Parit\xE0: " + std::to_string(nDrawGame.load()));
    writeLine(std::cerr, summary[2]);
    AiPlayer::saveData(fileName);
}

}  // namespace

void threadTrainingSarsaVsMinMax(int index, int iterations, float epsilon, float alfa,
                                 float delta) {
    trainAgainstMinMax(
        index, iterations,
        std::unique_ptr<IPlayer>(new SarsaPlayer("AI:Sarsa", 1, epsilon, alfa, delta)));
}

void threadTrainingQLearningVsMinMax(int index, int iterations, float alfa, float delta) {
    trainAgainstMinMax(index, iterations,
                       std::unique_ptr<IPlayer>(new QPlayer("AI:QLearning", 1, alfa, delta)));
}

void runSarsaVsMinMax(const std::string& fileName, int iterations, float epsilon, float alfa,
                      float delta, int n_thread) {
    static const char* const summary[3] = {"######## Riepilogo: #########",
                                           "Vittorie Sarsa: ", "##############################"};
    runThreaded(
        fileName, n_thread,
        [&](int k) {
            return new boost::thread(
                boost::bind(&threadTrainingSarsaVsMinMax, k, iterations, epsilon, alfa, delta));
        },
        summary);
}

void runQLearningVsMinMax(const std::string& fileName, int iterations, float alfa, float delta,
                          int n_thread) {
    static const char* const summary[3] = {
        "######### Riepilogo: #########",
        "Vittorie Q-Learning: ", "##############################"};
    runThreaded(
        fileName, n_thread,
        [&](int k) {
            return new boost::thread(
                boost::bind(&threadTrainingQLearningVsMinMax, k, iterations, alfa, delta));
        },
        summary);
}

void runSarsaVsRandom(const std::string& fileName, int iterations, float epsilon, float alfa,
                      float delta) {
    std::unique_ptr<IPlayer> random(new RandomPlayer("RandomPlayer", 2));
    std::unique_ptr<IPlayer> sarsa(new SarsaPlayer("AI:Sarsa", 1, epsilon, alfa, delta));
    AiPlayer::loadData(fileName);
    std::unique_ptr<Engine> engine(new Engine(random.get(), sarsa.get()));

    int randomWins = 0, sarsaWins = 0, draws = 0;
    for (int game = 1; game <= iterations; ++game) {
        playCounted(*engine, random.get(), game, iterations, randomWins, sarsaWins, draws);
    }
    writeLine(std::cout, "### Riepilogo: ###");
    writeLine(std::cout, "Vittorie " + random->toString() + ": " + std::to_string(randomWins));
    writeLine(std::cout, "Vittorie " + sarsa->toString() + ": " + std::to_string(sarsaWins));
    writeLine(std::cout, "Parit\xE0: " + std::to_string(draws));
    AiPlayer::saveData(fileName);

    engine.reset();
    random.reset();
    sarsa.reset();
}
