#pragma once
// The integer power (board ids are base-3 numbers) and the random source.
//
// The random source yields 15-bit values (0..32767) from a generator kept per thread, so that
// the minimax search draws without taking a lock. A thread that never called seedRandom gets a
// stream of its own, derived from the process seed.

unsigned int powui(unsigned int base, unsigned int exponent);

// One raw 15-bit draw from the calling thread's generator.
int rand15();
// One draw divided by 32767: a value in [0, 1], both ends included.
float rndf();
// An integer in 0..n from one draw; n itself also takes the single top draw.
int rndi(int n);
// Seeds the calling thread's generator, so that its draws can be replayed.
void seedRandom(unsigned int seed);

// The seed of the whole run: threads without a seed of their own derive theirs from it.
void setProcessSeed(unsigned int seed);
// The seed of training worker `index`: distinct per worker, fixed by the process seed.
unsigned int workerSeed(int index);
