#pragma once
// trisolo-tools serve: the page in the browser. It serves a page, compiled into the program,
// on which people play the agents, see what the table holds for each move beside the move's
// exact outcome, look at the table's judgement, and train it, all on the one shared table of
// FILE; and a small JSON API behind it. Only a browser given the run's token is let in.
//
// trisolo-tools serve FILE [--port N] [--bind ADDR] [--allow-host NAME] [--read-only]
//                          [--idle-minutes M] [--no-token]
//                          [--learn [--alfa A] [--delta D] [--epsilon E]]
// Exit status: 128 + the signal after a stop signal (130 for Ctrl-C), the table saved; 1 when
// the table cannot be read or locked, the port cannot be had, the address cannot be printed,
// or the last save failed; 141 when the reader of standard output has gone; 2 bad usage.

#include <ostream>
#include <string>
#include <vector>

#include "tools/common/Options.h"
#include "tools/serve/Settings.h"

namespace serve {

// Adds serve to `tool`; when it is given, it leaves its work in `work`.
void addCommand(CLI::App& tool, options::Work& work);

// Serves until a stop signal. Returns the exit status.
int runServe(const Settings& settings, std::ostream& out, std::ostream& err);

}  // namespace serve
