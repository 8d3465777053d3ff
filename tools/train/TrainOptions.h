#pragma once
// The words of `trisolo-tools train`, read with CLI11 and checked in the tool's terms: what to
// train, against whom, with which learning parameters, and when to look and to give up.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "learning/Learning.h"
#include "service/Recipe.h"
#include "service/TrainLoop.h"
#include "tools/common/LearningOptions.h"

namespace train {

// The learning rate train uses unless given another: lower than the program's.
constexpr float kTrainAlfa = trainloop::recipe::kAlfa;

// The learner, q or sarsa, and the opponent: the sparring trainer (analysis/SparringTrainer.h),
// the noisy minimax player (analysis/NoisyMinimaxPlayer.h), the minimax player (the noisy one
// that never errs) or the random player.

// The run as the training loop takes it (service/TrainLoop.h), and its file.
struct TrainSettings : trainloop::Settings {
    std::string file;
    bool seedGiven = false;
};

// The words as CLI11 reads them, before they are checked.
struct Words {
    std::string file, learner = "q", opponent = trainloop::recipe::kOpponent, second, chunk,
                      maxGames, seed, until;
    learningoptions::Words learning;
};

// Declares the command's arguments and options on `command`, to be read into `words`.
void declare(CLI::App& command, Words& words);

// Checks the words and turns them into settings; a refusal is a CLI::ValidationError whose
// message names the option and the text given.
TrainSettings settingsOf(const CLI::App& command, const Words& words);

}  // namespace train
