#pragma once
// A random stream of an object of its own (a seeded policy, an environment's opponent). The
// players draw from the calling thread's stream (board/Common.h), so for the length of one call
// the object's stream takes the thread's place, and the thread's own is put back afterwards:
// an object seeded with s draws what a thread seeded with seedRandom(s) would, call after call,
// whatever else runs on the thread in between, and leaves the thread's draws where they were.

#include <cstdint>
#include <optional>

namespace python {

class Stream {
public:
    // No seed: one from the system's random source, which seed() then tells.
    explicit Stream(std::optional<std::uint32_t> seed = std::nullopt);

    // Starts the stream again from `seed`.
    void reseed(std::uint32_t seed);
    std::uint32_t seed() const { return first; }

    // The stream in the thread's place for the life of the object.
    class Use {
    public:
        explicit Use(Stream& stream);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        Stream& stream;
        std::uint64_t thread;
    };

private:
    std::uint64_t state = 0;
    std::uint32_t first = 0;
};

// A seed from the system's random source.
std::uint32_t freshSeed();

// A seed as Python gives it: none, or a whole number from 0 to 4294967295 (ValueError else).
std::optional<std::uint32_t> seedOf(const std::optional<long long>& given);

}  // namespace python
