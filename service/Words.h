#pragma once
// The English words that every front end beyond the program shares: the data file's outcomes
// (storage/Outcome.h), one line each, names escaped as messages show them (the tools say them
// after "trisolo-tools CMD: ", the page and the module as they are); and what a learning
// parameter takes, for a refusal.

#include <string>

#include "learning/Learning.h"
#include "storage/Outcome.h"

namespace words {

// The line that tells `outcome`; empty for one that went well. A keep is told by keepLine.
std::string line(const storage::Outcome& outcome);

// A keep of `what` ("the certified table") that did not happen.
std::string keepLine(const storage::Outcome& outcome, const std::string& what);

// Why a file stopped being read: "record cut short", "move 9 off the board".
std::string reason(const datafile::DecodeResult& damage);

// What a learning parameter takes: "a number from 0 to 1", "a finite number".
std::string learningRange(learning::Parameter parameter);

}  // namespace words
