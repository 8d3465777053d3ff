#pragma once
// Helpers shared by the unit tests: steering the random source and capturing the console.

#include <iostream>
#include <sstream>
#include <string>

#include "board/Common.h"

// Seeds the calling thread so that its next draw is `value` (searching seeds from 0 upward).
inline unsigned int seedForNextDraw(int value) {
    for (unsigned int seed = 0;; ++seed) {
        seedRandom(seed);
        if (rand15() == value) {
            seedRandom(seed);
            return seed;
        }
    }
}

// Redirects a stream into a buffer for the life of the object.
class Capture {
public:
    explicit Capture(std::ostream& stream = std::cout) : stream(stream), old(stream.rdbuf()) {
        stream.rdbuf(buffer.rdbuf());
    }
    ~Capture() { stream.rdbuf(old); }
    std::string text() const { return buffer.str(); }

private:
    std::ostream& stream;
    std::streambuf* old;
    std::ostringstream buffer;
};

// Feeds standard input from a string for the life of the object.
class FeedInput {
public:
    explicit FeedInput(const std::string& text) : buffer(text), old(std::cin.rdbuf()) {
        std::cin.rdbuf(buffer.rdbuf());
        std::cin.clear();
    }
    ~FeedInput() {
        std::cin.rdbuf(old);
        std::cin.clear();
    }

private:
    std::istringstream buffer;
    std::streambuf* old;
};
