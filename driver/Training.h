#pragma once
// The automatic training runs: SARSA against minimax (mode 2) and Q-learning against minimax
// (mode 6) on worker threads that share the learned table, and SARSA against the random player
// (mode 5) on the main thread. Each prints a line per game and a tally at the end, and saves
// the table after the last game.

#include <atomic>
#include <string>

// Games won by the minimax trainer, by the learner and drawn, over all workers of the run;
// 64 bits, since every worker may play up to 2147483647 games.
extern std::atomic<long long> nWinsMinMax;
extern std::atomic<long long> nWinsSarsa;
extern std::atomic<long long> nDrawGame;

// Worker bodies: each plays `iterations` games with its own trainer, learner and engine.
void threadTrainingSarsaVsMinMax(int index, int iterations, float epsilon, float alfa, float delta);
void threadTrainingQLearningVsMinMax(int index, int iterations, float alfa, float delta);

void runSarsaVsMinMax(const std::string& fileName, int iterations, float epsilon, float alfa,
                      float delta, int n_thread);
void runSarsaVsRandom(const std::string& fileName, int iterations, float epsilon, float alfa,
                      float delta);
// True after a threaded run in which not even the first worker could be created: nothing was
// played and nothing was saved, and the run has said so.
bool noWorkerStarted();

void runQLearningVsMinMax(const std::string& fileName, int iterations, float alfa, float delta,
                          int n_thread);
