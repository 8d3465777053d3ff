// trisolo: plays 3x3 tic-tac-toe against a person and learns it by reinforcement learning.

#include "driver/Program.h"

int main(int argc, char* argv[]) { return runProgram(argc, argv); }
