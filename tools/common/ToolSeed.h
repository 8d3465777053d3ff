#pragma once
// The seed of a command of trisolo-tools: the one rule of the program (TRISOLO_SEED, else the
// time), told in the tool's words, and given to the random source, so that a run can be
// replayed.

#include <ostream>
#include <string>

namespace toolseed {

// Chooses the seed (`given` when the command was given one), seeds the process and the
// calling thread with it, and returns true. False after saying on `err`, in one line, that
// TRISOLO_SEED holds something else than a whole number from 0 to 4294967295: a usage error,
// status 2.
bool start(const std::string& command, std::ostream& err, unsigned int& seed,
           const unsigned int* given = nullptr);

}  // namespace toolseed
