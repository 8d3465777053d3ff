#pragma once
// Helpers shared by the unit tests: steering the random source and capturing the console.

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Console.h"
#include "board/Common.h"

// Seeds the calling thread so that its next draw is `value`. The seeds are the lowest that give
// each draw, found once by a search over seeds that is too slow to repeat in every test; each
// call checks its draw, so a change of the generator fails here, by name.
inline unsigned int seedForNextDraw(int value) {
    static const struct {
        int draw;
        unsigned int seed;
    } kSeeds[] = {
        {0, 38521u},     {16383, 77355u}, {16384, 14649u}, {24000, 12648u},
        {27000, 99201u}, {32766, 70616u}, {32767, 23486u},
    };
    for (const auto& known : kSeeds) {
        if (known.draw != value) continue;
        seedRandom(known.seed);
        const int draw = rand15();
        EXPECT_EQ(draw, value) << "seed " << known.seed
                               << " no longer gives the draw it is kept for";
        seedRandom(known.seed);
        return known.seed;
    }
    ADD_FAILURE() << "no seed is kept for a first draw of " << value << ": add one to kSeeds";
    return 0;
}

// The generator's next eight raw draws: two runs that leave it in the same state agree on them.
inline std::vector<int> nextDraws() {
    std::vector<int> v;
    for (int i = 0; i < 8; ++i) v.push_back(rand15());
    return v;
}

// Captures the console lines of the calling thread for the life of the object: standard
// output's, or standard error's when given std::cerr; the other stream's lines are dropped.
class Capture {
public:
    explicit Capture(std::ostream& stream = std::cout)
        : redirect(&stream == &std::cerr ? nullptr : &buffer,
                   &stream == &std::cerr ? &buffer : nullptr) {}
    std::string text() const { return buffer; }

private:
    std::string buffer;
    console::Redirect redirect;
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

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trisolo-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

inline std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Bytes from a list of values 0..255, for fixtures written out by hand.
inline std::string bytesOf(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}
