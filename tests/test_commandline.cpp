/*
 * Tests the command-line parser from two sides: the text-to-number conversions alone, then whole
 * argument lists. An argument list is written without the program name, which a helper puts in
 * front before calling the parser, and the helper hands back the result code together with the
 * settings that were filled in. The mode test is one table whose rows hold the arguments, the
 * expected result code and the expected settings.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "driver/CommandLine.h"

namespace {

struct Parsed {
    commandline::ParseResult result;
    commandline::Settings settings;
};

// The list is taken by value, so putting the program name in front changes only this copy, and an
// empty list still reaches the parser as one argument. Settings start default-constructed on each
// call, so a field the parser leaves alone shows its start value and nothing leaks from one case
// to the next.
Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "trisolo");
    Parsed p{commandline::ParseResult::Run, commandline::Settings{}};
    p.result =
        commandline::parseCommandLine(static_cast<int>(args.size()), args.data(), p.settings);
    return p;
}

TEST(CommandLine, ConversionsTakeTheLeadingNumber) {
    // Leading spaces and a sign are accepted and reading stops at the first character that does
    // not fit, so "2.9" gives 2 and "12 34" gives 12. Text with no leading number gives 0, and a
    // value out of range is held at INT_MAX or INT_MIN.
    const std::pair<const char*, int> ints[] = {
        {"3", 3},
        {"3x", 3},
        {"x3", 0},
        {"  7", 7},
        {"+2", 2},
        {"-1", -1},
        {"", 0},
        {"abc", 0},
        {"2.9", 2},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
        {"12 34", 12},
    };
    for (const auto& c : ints) EXPECT_EQ(commandline::toInt(c.first), c.second) << c.first;

    // The expected values are float literals compared exactly, so a conversion must land on the
    // same float. 1e300 fits a double but not a float, hence infinity.
    const std::pair<const char*, float> floats[] = {
        {"0.3", 0.3f},
        {"abc", 0.0f},
        {"1e-2x", 0.01f},
        {" -2.5", -2.5f},
        {".5", 0.5f},
        {"7", 7.0f},
        {"1e300", std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : floats) EXPECT_EQ(commandline::toFloat(c.first), c.second) << c.first;
}

TEST(CommandLine, EachModeReadsItsArgumentsAndKeepsTheRestAtStartValues) {
    struct Case {
        std::vector<const char*> args;
        commandline::ParseResult result;
        commandline::Settings expected;
    };
    auto with = [](int mode, std::string file, int iterations, float epsilon, float alfa,
                   float delta, int threads) {
        commandline::Settings s;
        s.mode = mode;
        s.fileName = std::move(file);
        s.iterations = iterations;
        s.epsilon = epsilon;
        s.alfa = alfa;
        s.delta = delta;
        s.n_thread = threads;
        return s;
    };
    // The same position means different things by mode. After the file name, mode 2 reads
    // iterations, epsilon, alfa, delta and threads; mode 4 starts at epsilon, so "abc" there
    // becomes 0; mode 6 has no epsilon, so "0.4" is alfa. Mode 5 ignores a thread count, so its
    // "9" leaves 1.
    const Case cases[] = {
        {{"1", "q.dat"}, commandline::ParseResult::Run, with(1, "q.dat", 0, 0.8f, 0.3f, 0.8f, 1)},
        {{"1", "q.dat", "0.5", "0.9"},
         commandline::ParseResult::Run,
         with(1, "q.dat", 0, 0.8f, 0.5f, 0.9f, 1)},
        {{"1"}, commandline::ParseResult::Run, with(1, "out.dat", 0, 0.8f, 0.3f, 0.8f, 1)},
        {{"1", "q.dat", "0.5"},
         commandline::ParseResult::Run,
         with(1, "q.dat", 0, 0.8f, 0.5f, 0.8f, 1)},
        {{"2", "s.dat", "100"},
         commandline::ParseResult::Run,
         with(2, "s.dat", 100, 0.8f, 0.3f, 0.8f, 1)},
        {{"2", "s.dat", "100", "0.1", "0.2", "0.4", "8"},
         commandline::ParseResult::Run,
         with(2, "s.dat", 100, 0.1f, 0.2f, 0.4f, 8)},
        {{"2", "s.dat", "100", "0.1", "0.2"},
         commandline::ParseResult::Run,
         with(2, "s.dat", 100, 0.1f, 0.2f, 0.8f, 1)},
        {{"2", "s.dat"}, commandline::ParseResult::Usage, commandline::Settings{}},
        {{"2"}, commandline::ParseResult::Usage, commandline::Settings{}},
        {{"3", "ignored", "1", "2"},
         commandline::ParseResult::Run,
         with(3, "out.dat", 0, 0.8f, 0.3f, 0.8f, 1)},
        {{"3x"}, commandline::ParseResult::Run, with(3, "out.dat", 0, 0.8f, 0.3f, 0.8f, 1)},
        {{"4", "s.dat", "abc", "0.3", "0.8"},
         commandline::ParseResult::Run,
         with(4, "s.dat", 0, 0.0f, 0.3f, 0.8f, 1)},
        {{"4"}, commandline::ParseResult::Run, with(4, "out.dat", 0, 0.8f, 0.3f, 0.8f, 1)},
        {{"5", "r.dat", "0"},
         commandline::ParseResult::Run,
         with(5, "r.dat", 0, 0.8f, 0.3f, 0.8f, 1)},
        {{"5", "r.dat", "10", "0.2", "0.1", "0.7", "9"},
         commandline::ParseResult::Run,
         with(5, "r.dat", 10, 0.2f, 0.1f, 0.7f, 1)},
        {{"5", "r.dat"}, commandline::ParseResult::Usage, commandline::Settings{}},
        {{"6", "q.dat", "50", "0.4", "0.6", "4"},
         commandline::ParseResult::Run,
         with(6, "q.dat", 50, 0.8f, 0.4f, 0.6f, 4)},
        {{"6", "q.dat", "-5", "x", "y", "z"},
         commandline::ParseResult::Run,
         with(6, "q.dat", -5, 0.8f, 0.0f, 0.0f, 0)},
        {{"6"}, commandline::ParseResult::Usage, commandline::Settings{}},
        {{}, commandline::ParseResult::Usage, commandline::Settings{}},
        {{"0"}, commandline::ParseResult::BadMode, commandline::Settings{}},
        {{"7"}, commandline::ParseResult::BadMode, commandline::Settings{}},
        {{"-1"}, commandline::ParseResult::BadMode, commandline::Settings{}},
        {{"abc"}, commandline::ParseResult::BadMode, commandline::Settings{}},
        {{"99999999999"}, commandline::ParseResult::BadMode, commandline::Settings{}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const char* a : c.args) label += std::string(a) + " ";
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << label;
        // Rows expecting Usage or BadMode carry default settings only to fill the column; what the
        // parser left in the settings is not checked for them.
        if (c.result != commandline::ParseResult::Run) continue;
        const commandline::Settings& s = p.settings;
        const commandline::Settings& e = c.expected;
        EXPECT_EQ(s.mode, e.mode) << label;
        EXPECT_EQ(s.fileName, e.fileName) << label;
        EXPECT_EQ(s.iterations, e.iterations) << label;
        EXPECT_EQ(s.epsilon, e.epsilon) << label;
        EXPECT_EQ(s.alfa, e.alfa) << label;
        EXPECT_EQ(s.delta, e.delta) << label;
        EXPECT_EQ(s.n_thread, e.n_thread) << label;
    }
}

}  // namespace
