#include "driver/Training.h"

// The training runs need the learning players; until those exist a run plays no game.

void runSarsaVsMinMax(const std::string&, int, float, float, float, int) {}

void runSarsaVsRandom(const std::string&, int, float, float, float) {}

void runQLearningVsMinMax(const std::string&, int, float, float, int) {}
