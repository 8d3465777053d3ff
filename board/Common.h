#pragma once
// The integer power (board ids are base-3 numbers) and the random source.
//
// The random source yields 15-bit values (0..32767) from a stream kept per thread, so that the
// minimax search draws without taking a lock. A thread that never called seedRandom gets a
// stream of its own, derived from the process seed.
//
// The stream is SplitMix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", OOPSLA 2014; the output mix of Vigna's public-domain splitmix64.c) read as a
// counter-based generator: draw i (from 0) of the stream seeded with s is mix(s + (i + 1) *
// 0x9E3779B97F4A7C15), its top 15 bits. A draw depends on the seed and its place alone, so a
// run of n draws is skipped by one addition (skipDraws) and leaves the stream exactly where the
// n draws would. Two 32-bit seeds differ by less than 2^32, and the first multiple of the
// increment that comes that close to 0 (mod 2^64) is the 2,971,215,073rd: no two seeds' streams
// meet within their first 2.9 billion draws.

#include <cstdint>

unsigned int powui(unsigned int base, unsigned int exponent);

// One raw 15-bit draw from the calling thread's stream.
int rand15();
// One draw divided by 32767: a value in [0, 1], both ends included.
float rndf();
// An integer in 0..n from one draw; n itself also takes the single top draw.
int rndi(int n);
// Seeds the calling thread's stream, so that its draws can be replayed.
void seedRandom(unsigned int seed);
// Moves the calling thread's stream past its next `count` draws, as if they had been made.
void skipDraws(std::uint64_t count);
// The calling thread's stream as it stands, and the stream put back to such a state: so that
// an object with a stream of its own (a seeded policy of a host program) can draw through the
// players from its own stream and leave the thread's where it was. A stream seeded with s
// stands at s before its first draw.
std::uint64_t streamState();
void setStreamState(std::uint64_t state);

// The seed of the whole run: threads without a seed of their own derive theirs from it.
void setProcessSeed(unsigned int seed);
// The seed of training worker `index`: distinct per worker, fixed by the process seed.
unsigned int workerSeed(int index);
// The same for a run seeded with `runSeed`, whatever the process seed: what a run on a thread
// of its own seeds its stream with, so that it replays whatever other threads do.
unsigned int workerSeed(unsigned int runSeed, int index);
