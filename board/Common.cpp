#include "board/Common.h"

#include <atomic>

namespace {

std::atomic<unsigned int> gProcessSeed{0};
std::atomic<unsigned int> gStreamCounter{0};

// SplitMix64's increment, 2^64 divided by the golden ratio, and its output mix.
constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ULL;

std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Spreads nearby seeds (a time, a worker index) over the seeds.
unsigned int mixSeed(unsigned int a, unsigned int b) {
    unsigned long long x = (static_cast<unsigned long long>(a) << 32) ^ b;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<unsigned int>(x);
}

// The calling thread's stream: the seed plus the increment times the draws made so far.
std::uint64_t& stream() {
    thread_local std::uint64_t state = mixSeed(gProcessSeed.load(), 0x80000000u + gStreamCounter++);
    return state;
}

}  // namespace

unsigned int powui(unsigned int base, unsigned int exponent) {
    unsigned int result = 1;
    while (exponent-- > 0) result *= base;
    return result;
}

int rand15() { return static_cast<int>(mix64(stream() += kGamma) >> 49); }

float rndf() { return static_cast<float>(rand15() / 32767.0); }

int rndi(int n) {
    const double limit = static_cast<double>(n) + 1.0;
    const double t = rand15() / 32767.0 * limit;
    // Only the top draw reaches n + 1; test before converting so that no value overflows.
    if (t == limit) return n;
    return static_cast<int>(t);
}

void seedRandom(unsigned int seed) { stream() = seed; }

void skipDraws(std::uint64_t count) { stream() += count * kGamma; }

std::uint64_t streamState() { return stream(); }

void setStreamState(std::uint64_t state) { stream() = state; }

void setProcessSeed(unsigned int seed) { gProcessSeed.store(seed); }

unsigned int workerSeed(int index) { return workerSeed(gProcessSeed.load(), index); }

unsigned int workerSeed(unsigned int runSeed, int index) {
    return mixSeed(runSeed, static_cast<unsigned int>(index));
}
