#pragma once
// The program from its arguments to its exit status: the conventional flags, the banner, the
// seed, the settings, the claim on the data file, the run of the mode, and how it ends.

// Runs the program; returns its exit status.
int runProgram(int argc, char* argv[]);
