/*
 * Seeds random streams and lends them to the calling thread: Use puts the object's state in the
 * thread's place and, when it goes, takes the advanced state back. Reseeding and ThreadStreamKept
 * save and restore the thread's state likewise.
 */
#include "python/Stream.h"

#include <limits>
#include <random>

#include "board/Common.h"
#include "python/Arguments.h"

namespace python {

std::uint32_t freshSeed() {
    std::random_device source;
    return static_cast<std::uint32_t>(source());
}

std::optional<std::uint32_t> seedOf(const char* name, pybind11::handle given) {
    const std::optional<long long> seed =
        wholeNumberOrNone(name, given, 0, std::numeric_limits<std::uint32_t>::max());
    if (!seed) return std::nullopt;
    return static_cast<std::uint32_t>(*seed);
}

ThreadStreamKept::ThreadStreamKept() : state(streamState()) {}

ThreadStreamKept::~ThreadStreamKept() { setStreamState(state); }

Stream::Stream(std::optional<std::uint32_t> seed) { reseed(seed ? *seed : freshSeed()); }

void Stream::reseed(std::uint32_t seed) {
    first = seed;
    // What seedRandom(seed) leaves in the thread's stream.
    const std::uint64_t thread = streamState();
    seedRandom(seed);
    state = streamState();
    setStreamState(thread);
}

Stream::Use::Use(Stream& stream) : stream(stream), thread(streamState()) {
    setStreamState(stream.state);
}

// The advanced state is read before the thread's returns; the other way round, the object's draws
// would be lost.
Stream::Use::~Use() {
    stream.state = streamState();
    setStreamState(thread);
}

}  // namespace python
