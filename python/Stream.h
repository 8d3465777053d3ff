#pragma once
// A random stream of an object of its own (a seeded policy, an environment's opponent). The
// players draw from the calling thread's stream (board/Common.h), so for the length of one call
// the object's stream takes the thread's place, and the thread's own is put back afterwards:
// an object seeded with s draws what a thread seeded with seedRandom(s) would, call after call,
// whatever else runs on the thread in between, and leaves the thread's draws where they were.

#include <pybind11/pybind11.h>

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
    // Where the stream stands, and the stream put back there: a copy draws what the original
    // would have drawn next.
    std::uint64_t position() const { return state; }
    void restore(std::uint32_t seed, std::uint64_t position) {
        first = seed;
        state = position;
    }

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

// The calling thread's stream as it stood, put back when the object goes, whatever drew from
// it or seeded it in between: a training run, which seeds the thread, leaves the stream of
// whoever called it (an outer run whose callback it is, a policy or an environment that asked
// a Python function) where it was.
class ThreadStreamKept {
public:
    ThreadStreamKept();
    ~ThreadStreamKept();
    ThreadStreamKept(const ThreadStreamKept&) = delete;
    ThreadStreamKept& operator=(const ThreadStreamKept&) = delete;

private:
    std::uint64_t state;
};

// A seed from the system's random source.
std::uint32_t freshSeed();

// A seed as Python gives it, the argument `name`: None, or a whole number from 0 to 4294967295
// (ValueError else, TypeError for what is no whole number).
std::optional<std::uint32_t> seedOf(const char* name, pybind11::handle given);

}  // namespace python
