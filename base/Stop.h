#pragma once
// A request to stop the run early: from a signal, from a standard output whose reader has gone
// or that cannot be written, or from memory running out. Runs poll it between games and at the
// prompt, so that they end with what was learned saved instead of dying in the middle.

namespace stop {

// Why the run was asked to stop; the first request wins.
enum class Cause { None, Signal, ClosedPipe, Output, Memory };

// SIGINT, SIGTERM, SIGHUP and SIGXCPU: the first asks the run to stop, a second ends the
// process at once. System calls the signal interrupts are restarted, so that no line being
// written is lost; standard input is then switched to /dev/null, so that a read waiting at the
// prompt ends as at the end of input. SIGXFSZ is ignored, so that a write past the file-size
// limit fails (EFBIG) and is handled like any failed write.
void installHandlers();

// Asks the run to stop; `detail` is the signal number (Signal) or the errno (Output).
void request(Cause cause, int detail = 0);
// A failed allocation: gives back the memory kept for this moment, so that the save that
// follows can still allocate, and asks the run to stop.
void outOfMemory();

bool requested();
Cause cause();
int detail();
// The exit status the request stands for: 128 + the signal number, 141 for a closed pipe, 1
// for output that cannot be written or memory that ran out; 0 when nothing was requested.
int status();

// The temporary file of a save in progress, which a second signal removes before it ends the
// process, so that a hard stop leaves the old file or the new one and nothing else. One file
// at a time, from one thread at a time; `path` is copied (one of PATH_MAX bytes or more is not
// kept). keepOnHardStop forgets it: call it once the file is renamed or removed. When a second
// signal is removing it at that moment, keepOnHardStop never returns, since the process is
// ending.
void removeOnHardStop(const char* path);
void keepOnHardStop();
// Around the creation of that file (the name is claimed first, with removeOnHardStop): a
// second signal during the creation removes the file once it is made, whichever thread takes
// the signal. When one has, created never returns, since the process is ending.
void creating();
void created();

}  // namespace stop
