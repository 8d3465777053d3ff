#include "board/Common.h"

#include <atomic>
#include <random>

namespace {

std::atomic<unsigned int> gProcessSeed{0};
std::atomic<unsigned int> gStreamCounter{0};

// Spreads nearby seeds (a time, a worker index) over the generator's seed space.
unsigned int mixSeed(unsigned int a, unsigned int b) {
    unsigned long long x = (static_cast<unsigned long long>(a) << 32) ^ b;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<unsigned int>(x);
}

std::mt19937& generator() {
    thread_local std::mt19937 gen(mixSeed(gProcessSeed.load(), 0x80000000u + gStreamCounter++));
    return gen;
}

}  // namespace

unsigned int powui(unsigned int base, unsigned int exponent) {
    unsigned int result = 1;
    while (exponent-- > 0) result *= base;
    return result;
}

int rand15() { return static_cast<int>(generator()() >> 17); }

float rndf() { return static_cast<float>(rand15() / 32767.0); }

int rndi(int n) {
    const double limit = static_cast<double>(n) + 1.0;
    const double t = rand15() / 32767.0 * limit;
    // Only the top draw reaches n + 1; test before converting so that no value overflows.
    if (t == limit) return n;
    return static_cast<int>(t);
}

void seedRandom(unsigned int seed) { generator().seed(seed); }

void setProcessSeed(unsigned int seed) { gProcessSeed.store(seed); }

unsigned int workerSeed(int index) {
    return mixSeed(gProcessSeed.load(), static_cast<unsigned int>(index));
}
