#pragma once
// A request to stop the run early, from a signal or from a standard output whose reader has
// gone. Runs poll it between games and at the prompt, so that they end with what was learned
// saved instead of dying in the middle.

namespace stop {

// SIGINT, SIGTERM and SIGHUP: the first asks the run to stop, a second ends the process at
// once. System calls the signal interrupts are restarted, so that no line being written is
// lost; standard input is then switched to /dev/null, so that a read waiting at the prompt
// ends as at the end of input.
void installHandlers();

// Asks the run to stop with the given exit status; the first request wins.
void request(int status);
bool requested();
// The status the first request gave (128 + the signal number, 141 for a closed pipe), or 0.
int status();

}  // namespace stop
