#pragma once
// What to try after a training run whose games ran out before it reached its end, for
// every front end that runs the training loop (service/TrainLoop.h): train's last lines and the
// page's end of a run give the same advice from the same settings, each naming the settings as
// its person types them ("--chunk" on the command line, "chunk" in the page's form).

#include <functional>
#include <string>
#include <vector>

#include "service/TrainLoop.h"

namespace nextsteps {

// The settings a step may name.
enum class Setting { MaxGames, Opponent, Chunk, Second, Alfa, Learner, UntilCertified };

// How a front end writes a setting's name; an empty name, a setting it does not have, whose
// step is left out.
using Namer = std::function<std::string(Setting)>;

// One suggestion a line, the likeliest first: more games always, then what the settings make
// likely. Each fits in 78 columns with the command line's names. A run whose last check found
// the table unbeatable (`certified`) was short only of the best against random play.
std::vector<std::string> after(const trainloop::Settings& settings, bool certified,
                               const Namer& name);

}  // namespace nextsteps
