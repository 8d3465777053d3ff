#pragma once
// The words of `trisolo-tools train`, read with CLI11 and checked in the tool's terms: what to
// train, against whom, with which learning parameters, and when to look and to give up.

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "learning/Learning.h"
#include "tools/common/LearningOptions.h"
#include "tools/train/Recipe.h"

namespace train {

// The learning rate train uses unless given another: lower than the program's.
constexpr float kTrainAlfa = recipe::kAlfa;

enum class Learner { Q, Sarsa };
// The sparring trainer (analysis/SparringTrainer.h), the noisy minimax player
// (analysis/NoisyMinimaxPlayer.h; minimax is its noise 0) or the random player.
enum class Opponent { Sparring, Noisy, Random };

struct TrainSettings {
    std::string file;
    Learner learner = Learner::Q;
    Opponent opponent = Opponent::Sparring;
    // The chance of a random move of the sparring or the noisy minimax player.
    float noise = recipe::kNoise;
    float alfa = kTrainAlfa, delta = learning::kDefaultDelta, epsilon = learning::kDefaultEpsilon;
    // The share of games the learner plays second, the opponent opening.
    float second = recipe::kSecondShare;
    unsigned int chunk = recipe::kChunk;
    unsigned int maxGames = 1000000;
    bool seedGiven = false;
    unsigned int seed = 0;
};

// The words as CLI11 reads them, before they are checked.
struct Words {
    std::string file, learner = "q", opponent = recipe::kOpponent, second, chunk, maxGames, seed;
    learnopts::Words learning;
};

// Declares the command's arguments and options on `command`, to be read into `words`.
void declare(CLI::App& command, Words& words);

// Checks the words and turns them into settings; a refusal is a CLI::ValidationError whose
// message names the option and the text given.
TrainSettings settingsOf(const CLI::App& command, const Words& words);

}  // namespace train
