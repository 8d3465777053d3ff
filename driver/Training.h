#pragma once
// The automatic training runs: SARSA against minimax (mode 2), SARSA against the random
// player (mode 5) and Q-learning against minimax (mode 6).

#include <string>

void runSarsaVsMinMax(const std::string& fileName, int iterations, float epsilon, float alfa,
                      float delta, int n_thread);
void runSarsaVsRandom(const std::string& fileName, int iterations, float epsilon, float alfa,
                      float delta);
void runQLearningVsMinMax(const std::string& fileName, int iterations, float alfa, float delta,
                          int n_thread);
