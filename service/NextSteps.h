#pragma once
// What to try after a training run whose games ran out before the table was certified, for
// every front end that runs the training loop (service/TrainLoop.h): train's last lines and the
// page's end of a run give the same advice from the same settings, each naming the settings as
// its person types them ("--chunk" on the command line, "chunk" in the page's form).

#include <functional>
#include <string>
#include <vector>

#include "service/TrainLoop.h"

namespace nextsteps {

// The settings a step may name.
enum class Setting { MaxGames, Opponent, Chunk, Second, Alfa, Learner };

// How a front end writes a setting's name.
using Namer = std::function<std::string(Setting)>;

// One suggestion a line, the likeliest first: more games always, then what the settings make
// likely. Each fits in 78 columns with the command line's names.
std::vector<std::string> after(const trainloop::Settings& settings, const Namer& name);

}  // namespace nextsteps
