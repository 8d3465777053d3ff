#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <boost/thread/thread.hpp>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "base/Console.h"
#include "base/Numbers.h"
#include "board/Common.h"
#include "players/Engine.h"
#include "players/RandomPlayer.h"
#include "tests/TestSupport.h"

namespace {

std::string printfG(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string lineOf(double value) {
    console::Line line;
    line << value;
    return std::string(line.view());
}

TEST(Console, NumbersAreTheBytesOfPrintfG) {
    const float fmin = std::numeric_limits<float>::min();
    const double values[] = {0.0,
                             -0.0,
                             1e-5,
                             123456,
                             1234567,
                             999999.5,
                             1e6,
                             -1e6,
                             0.1,
                             0.0001,
                             7.2f,
                             30.000002f,
                             -15,
                             51,
                             2.4f,
                             std::nan(""),
                             -std::nan(""),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<float>::denorm_min(),
                             fmin / 3,
                             fmin,
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::lowest(),
                             1e300,
                             3.05185e-05};
    for (double v : values) {
        // Twice: the second comes from the cache of recent values.
        EXPECT_EQ(lineOf(v), printfG(v)) << printfG(v);
        EXPECT_EQ(lineOf(v), printfG(v)) << printfG(v);
        EXPECT_EQ(numbers::formatNumber(v), printfG(v));
    }
}

TEST(Console, EveryFloatPatternFormatsAsPrintfGEvenWhenSlotsCollide) {
    // Far more distinct values than the cache holds, each seen several times in a shuffled
    // order, so that slots are overwritten and reread.
    std::mt19937 gen(2026);
    std::vector<float> values;
    for (int i = 0; i < 5000; ++i) {
        std::uint32_t bits = static_cast<std::uint32_t>(gen());
        float f;
        std::memcpy(&f, &bits, sizeof f);
        values.push_back(f);
        values.push_back(static_cast<float>(i % 200) * -0.3f);  // learned values repeat
    }
    for (int round = 0; round < 3; ++round) {
        std::shuffle(values.begin(), values.end(), gen);
        for (float f : values) ASSERT_EQ(lineOf(f), printfG(f)) << printfG(f);
    }
}

TEST(Console, ALineKeepsEveryPieceWhenItOutgrowsTheStack) {
    console::Line line;
    std::ostringstream expected;
    for (int i = 0; i < 300; ++i) {
        line << "Q(" << i << ")=" << i * 0.5 << ", ";
        expected << "Q(" << i << ")=" << i * 0.5 << ", ";
    }
    line << static_cast<unsigned int>(4294967295u) << -7 << 1234567890123LL;
    expected << 4294967295u << -7 << 1234567890123LL;
    EXPECT_EQ(line.view(), expected.str());
}

TEST(Console, RedirectCapturesTheLinesOfItsOwnThreadOnly) {
    std::string out, err, inner, other;
    {
        console::Redirect capture(&out, &err);
        writeLine(std::cout, "one");
        writeLine(std::cerr, "two");
        {
            console::Redirect nested(&inner, nullptr);
            writeLine(std::cout, "three");
            writeLine(std::cerr, "dropped");
        }
        console::write(console::Stream::Out, "four\nfive\n");
        boost::thread worker([&] {
            console::Redirect own(&other, nullptr);
            writeLine(std::cout, "elsewhere");
        });
        worker.join();
    }
    EXPECT_EQ(out, "one\nfour\nfive\n");
    EXPECT_EQ(err, "two\n");
    EXPECT_EQ(inner, "three\n");
    EXPECT_EQ(other, "elsewhere\n");
}

TEST(Console, AnyOtherStreamIsWrittenDirectly) {
    std::ostringstream s;
    writeLine(s, "Parit\xE0");
    EXPECT_EQ(s.str(), "Parit\xE0\n");
}

TEST(Console, Latin1AccentsBecomeTwoUtf8Bytes) {
    const std::pair<std::string, std::string> cases[] = {
        {"Parit\xE0", "Parit\xC3\xA0"},
        {"non \xE8 tra", "non \xC3\xA8 tra"},
        {"<modalit\xE0>\n", "<modalit\xC3\xA0>\n"},
        {"plain ASCII", "plain ASCII"},
        {"\xFF", "\xC3\xBF"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(text::toUtf8(c.first), c.second) << c.first;
}

// Descriptor `fd` on a pipe for the life of the object, as a program's output is when another
// program reads it, then put back; the pipe's reading end is kept to read what went there.
class OnAPipe {
public:
    explicit OnAPipe(int fd) : fd(fd), saved(::dup(fd)) {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        reader = ends[0];
        ::dup2(ends[1], fd);
        ::close(ends[1]);
    }
    ~OnAPipe() {
        ::dup2(saved, fd);
        ::close(saved);
        ::close(reader);
    }
    OnAPipe(const OnAPipe&) = delete;
    OnAPipe& operator=(const OnAPipe&) = delete;
    // What the pipe holds, once descriptor `fd` is put back.
    std::string drained() {
        ::dup2(saved, fd);
        ::fcntl(reader, F_SETFL, O_NONBLOCK);
        std::string got;
        char chunk[4096];
        for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;) got.append(chunk, n);
        return got;
    }

private:
    int fd;
    int saved;
    int reader;
};

// A seeded game between two random players, which prints its moves and its end.
void playGame(unsigned int seed) {
    seedRandom(seed);
    RandomPlayer first("uno", 1), second("due", 2);
    Engine engine(&first, &second);
    engine.startGame();
}

// The lines of that game as a file would get them.
std::string linesOfGame(unsigned int seed) {
    std::string out;
    {
        const console::Redirect capture(&out, nullptr);
        playGame(seed);
    }
    return out;
}

// A framework that redirects standard output with dup2 after the program's first line gets
// every later line: the writer follows the descriptor rather than the pipe it started on.
TEST(Console, CaptureStdoutAfterTheFirstLineGetsTheEnginesLines) {
    const std::string expected = linesOfGame(11);
    ASSERT_NE(expected.find("Tocca a: "), std::string::npos);
    OnAPipe pipe(1);
    console::init();
    writeLine(std::cout, "first");
    console::flush();
    testing::internal::CaptureStdout();
    playGame(11);
    console::flush();  // a buffered writer's lines go out at a flush, as to any file
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    // The capture over, descriptor 1 is the pipe again, and so is the writer.
    writeLine(std::cout, "last");
    console::flush();
    EXPECT_EQ(pipe.drained(), "first\nlast\n");
}

TEST(Console, CaptureStderrAfterTheFirstLineGetsTheLaterLines) {
    OnAPipe pipe(2);
    console::init();
    writeLine(std::cerr, "first");
    testing::internal::CaptureStderr();
    writeLine(std::cerr, "Parit\xE0: 3");
    console::Line line;
    line << "Thread #" << 0 << ": " << 10 << "% done!";
    console::line(console::Stream::Err, line);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Parit\xE0: 3\nThread #0: 10% done!\n");
    writeLine(std::cerr, "last");
    EXPECT_EQ(pipe.drained(), "first\nlast\n");
}

}  // namespace
