#pragma once
// trisolo-tools play: a person plays O against the learned agent, which plays X, game after
// game with a running score. Learning is off unless asked for; then the agent learns as in
// modes 1 and 4 and the table is saved after every game.
//
// trisolo-tools play [FILE] [--opponent q|sarsa|minimax|random] [--first me|agent|random]
//                           [--show-values] [--learn [--alfa A] [--delta D] [--epsilon E]]
// FILE is needed by the agents that play from a table, q and sarsa, only.
// Exit status: 0 when the person stops or the input ends; 128 + the signal after a stop signal
// (130 for Ctrl-C); 1 when the table cannot be read or locked, or a save fails; 2 bad usage.

#include <istream>
#include <ostream>
#include <string>

#include "tools/common/Options.h"
#include "tools/play/PlayRequest.h"

namespace play {

// Adds play to `tool`; when it is given, it leaves its work in `work`.
void addCommand(CLI::App& tool, options::Work& work);

// The whole session. Returns the exit status.
int runPlay(const PlayRequest& request, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace play
