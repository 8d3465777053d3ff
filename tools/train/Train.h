#pragma once
// trisolo-tools train FILE: trains FILE's table in-process with the program's own learners
// against a chosen opponent, through the tools' one training loop (service/TrainLoop.h):
// the exact search of eval checks the table after every chunk of games, until it finds the
// greedy policy unbeatable from both seats with the best shares of wins against random play
// an unbeatable player has (or, with --until certified, unbeatable alone), or the games run
// out. The default recipe, each choice with where it comes from, is service/Recipe.h.
// The table is loaded and saved under the run's lock on its data file.

#include <ostream>

#include "tools/common/Options.h"
#include "tools/train/TrainOptions.h"

namespace train {

// Adds train to `tool`; when it is given, it leaves its work in `work`.
void addCommand(CLI::App& tool, options::Work& work);

// The run itself, once the settings are checked. Exit status: 0 certified (and at the best,
// unless --until certified), 3 not so when --max-games is reached, 1 a problem with the file,
// its lock or its save, 2 a refused TRISOLO_SEED, 128 + N when stopped by signal N (after a
// save; 141 for a closed pipe).
int train(const TrainSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace train
