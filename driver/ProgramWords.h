#pragma once
// The data file's outcomes (storage/Outcome.h) in the program's words: Italian, in Latin-1, one
// line each, names escaped as the console shows them. The lines the program's description
// gives the learning players (the save's first line, the two that a file cannot be opened) are
// theirs (learning/AiPlayer.h) and are used here, not written again.

#include <string>

#include "storage/Outcome.h"

namespace programwords {

// The line that tells `outcome`, without its newline; empty for one that went well. A keep
// is never the program's: it has no line.
std::string line(const storage::Outcome& outcome);

// Why a file stopped being read: "record incompleto", "mossa 9 fuori dal tabellone".
std::string reason(const datafile::DecodeResult& damage);

}  // namespace programwords
