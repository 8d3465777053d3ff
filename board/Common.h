#pragma once
// Small helpers every folder needs: the integer power behind board ids, the random source and
// the console line writer.
//
// The random source yields 15-bit values (0..32767) from a generator kept per thread, so that
// the minimax search draws without taking a lock. A thread that never called seedRandom gets a
// stream of its own, derived from the process seed.

#include <string>

#include "board/Console.h"

unsigned int powui(unsigned int base, unsigned int exponent);

// One raw 15-bit draw from the calling thread's generator.
int rand15();
// One draw divided by 32767: a value in [0, 1], both ends included.
float rndf();
// An integer in 0..n from one draw; n itself also takes the single top draw.
int rndi(int n);
// Seeds the calling thread's generator, so that its draws can be replayed.
void seedRandom(unsigned int seed);

// The seed of a run: the number in TRISOLO_SEED when it is set, so that a run can be replayed;
// else the time. False when TRISOLO_SEED holds anything but a decimal integer from 0 to
// 4294967295 (the empty text included), rather than silently replaying seed 0.
bool chooseSeed(unsigned int& seed);
// A whole decimal number from 0 to 4294967295, nothing around it (no sign, no blank).
bool parseWholeNumber(const char* text, unsigned int& value);

// The seed of the whole run: threads without a seed of their own derive theirs from it.
void setProcessSeed(unsigned int seed);
// The seed of training worker `index`: distinct per worker, fixed by the process seed.
unsigned int workerSeed(int index);

// Formats a number as a default-formatted stream would (six significant digits).
std::string formatNumber(double value);
