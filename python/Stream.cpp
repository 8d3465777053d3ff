#include "python/Stream.h"

#include <pybind11/pybind11.h>

#include <limits>
#include <random>
#include <string>

#include "board/Common.h"

namespace python {

std::uint32_t freshSeed() {
    std::random_device source;
    return static_cast<std::uint32_t>(source());
}

std::optional<std::uint32_t> seedOf(const std::optional<long long>& given) {
    if (!given) return std::nullopt;
    if (*given < 0 || *given > std::numeric_limits<std::uint32_t>::max()) {
        throw pybind11::value_error("seed wants a whole number from 0 to 4294967295, not " +
                                    std::to_string(*given));
    }
    return static_cast<std::uint32_t>(*given);
}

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

Stream::Use::~Use() {
    stream.state = streamState();
    setStreamState(thread);
}

}  // namespace python
