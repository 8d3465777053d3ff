#pragma once
// The words of `trisolo-tools train`, read with CLI11 and checked in the tool's terms: what to
// train, against whom, with which learning parameters, and when to look and to give up.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "learning/Learning.h"
#include "tools/common/LearningOptions.h"

namespace train {

// The learning rate train uses unless given another: lower than the program's.
constexpr float kTrainAlfa = 0.2f;

enum class Learner { Q, Sarsa };

struct TrainSettings {
    std::string file;
    Learner learner = Learner::Q;
    // The opponent: a uniformly random player, or the noisy trainer with this chance of a
    // random move (0 is the minimax trainer).
    bool randomOpponent = false;
    // The fastest recipe measured (bench/train_bench.py) whose certified tables also keep
    // their wins against random play: the program's parameters, but a lower learning rate
    // than its 0.3.
    float noise = 0.45f;
    float alfa = kTrainAlfa, delta = learning::kDefaultDelta, epsilon = learning::kDefaultEpsilon;
    unsigned int chunk = 2500;
    unsigned int maxGames = 1000000;
    bool seedGiven = false;
    unsigned int seed = 0;
};

// The words as CLI11 reads them, before they are checked.
struct Words {
    std::string file, learner = "q", opponent = "noisy:0.45", chunk, maxGames, seed;
    learnopts::Words learning;
};

// Declares the command's arguments and options on `command`, to be read into `words`.
void declare(CLI::App& command, Words& words);

// Checks the words and turns them into settings; a refusal is a CLI::ValidationError whose
// message names the option and the text given.
TrainSettings settingsOf(const CLI::App& command, const Words& words);

}  // namespace train
