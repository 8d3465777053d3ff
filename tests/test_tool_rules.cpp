// The rules the commands of trisolo-tools share: how they read numbers and learning values,
// that the last of a repeated option counts, how a word nobody wants is named, how help text
// is wrapped, and how long a line may grow.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/Numbers.h"
#include "service/Lines.h"
#include "tools/common/Help.h"
#include "tools/common/LearningOptions.h"
#include "tools/common/Options.h"

namespace {

TEST(ToolNumbers, NineDigitsAndRealsAreTheWholeTextOrNothing) {
    using namespace std::string_literals;
    // The s suffix gives the last text its full length, so the zero byte and "xyz" reach the
    // parser; a plain literal would end at the zero byte, read as "1" and be accepted. The bound
    // shows in two neighbours: 999999999 is taken, 1000000000 is refused for its tenth digit.
    const struct {
        std::string text;
        bool whole;
        unsigned int value;
    } wholes[] = {{"0", true, 0},           {"999999999", true, 999999999},
                  {"1000000000", false, 0}, {"", false, 0},
                  {"+5", false, 0},         {"5 ", false, 0},
                  {"0x10", false, 0},       {"-1", false, 0},
                  {"1\0xyz"s, false, 0}};
    for (const auto& c : wholes) {
        // 12345 is no expected value in the table, so a parser that reports success without
        // storing a number fails the comparison below. What a refusal leaves in the variable is
        // not checked.
        unsigned int value = 12345;
        EXPECT_EQ(numbers::parseNineDigits(c.text, value), c.whole) << c.text;
        if (c.whole) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The largest finite float is about 3.4028e38, so 3.4e38 still fits and 1e39 does not. Only
    // the verdict is compared here, not the number read.
    const struct {
        std::string text;
        bool real;
    } reals[] = {{"0.3", true},  {"-1", true},   {"3.4e38", true},      {"1e39", false},
                 {"nan", false}, {"inf", false}, {"0.3x", false},       {"", false},
                 {" 1", false},  {"1 ", false},  {"0.25\0junk"s, false}};
    for (const auto& c : reals) {
        float value = 0;
        EXPECT_EQ(numbers::parseReal(c.text, value), c.real) << c.text;
    }
}

// Runs `words` through a command that has the learning options, as the tool reads them.
learningoptions::Values learned(const std::vector<std::string>& words) {
    CLI::App command("test");
    learningoptions::Words given;
    learningoptions::declare(command, given, {0.2f, 0.8f, 0.7f});
    options::lastRepeatCounts(command);
    // CLI11 expects a vector of words with the last word first, as it takes them from the back.
    // Callers of this helper can therefore write them in command line order.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    command.parse(reversed);
    // The defaults go in the order alfa, delta, epsilon, and must match those given to declare. A
    // refusal leaves this helper as an exception, which the caller has to catch.
    return learningoptions::read(command, given, {0.2f, 0.8f, 0.7f});
}

TEST(LearningOptions, TheUsualNamesTheDefaultsAndTheRange) {
    const learningoptions::Values none = learned({});
    EXPECT_EQ(none.alfa, 0.2f);
    EXPECT_EQ(none.delta, 0.8f);
    EXPECT_EQ(none.epsilon, 0.7f);
    // --alpha and --gamma are second names for --alfa and --delta. Epsilon may exceed 1, unlike
    // the other two.
    const learningoptions::Values usual =
        learned({"--alpha", "0.5", "--gamma", "0.9", "--epsilon", "3"});
    EXPECT_EQ(usual.alfa, 0.5f);
    EXPECT_EQ(usual.delta, 0.9f);
    EXPECT_EQ(usual.epsilon, 3.0f);
    // A value is the value: -1 is no default here, and for epsilon a share that always explores.
    EXPECT_EQ(learned({"--epsilon", "-1"}).epsilon, -1.0f);
    // The edges of the range are in it.
    EXPECT_EQ(learned({"--alfa", "1", "--delta", "0"}).alfa, 1.0f);

    // The message names the option --alfa or --delta even when the other spelling was typed, and
    // quotes the word as given.
    const struct {
        std::vector<std::string> words;
        const char* message;
    } refused[] = {
        {{"--alfa", "2.5"}, "--alfa wants a number from 0 to 1, not '2.5'"},
        {{"--alpha", "-0.5"}, "--alfa wants a number from 0 to 1, not '-0.5'"},
        {{"--alfa", "-1"}, "--alfa wants a number from 0 to 1, not '-1'"},
        {{"--gamma", "-1"}, "--delta wants a number from 0 to 1, not '-1'"},
        {{"--gamma", "3"}, "--delta wants a number from 0 to 1, not '3'"},
        {{"--delta", "0.3x"}, "--delta wants a number from 0 to 1, not '0.3x'"},
        {{"--epsilon", "nan"}, "--epsilon wants a finite number, not 'nan'"},
        {{"--epsilon", "1e39"}, "--epsilon wants a finite number, not '1e39'"},
    };
    for (const auto& c : refused) {
        try {
            learned(c.words);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // rows still run.
            ADD_FAILURE() << c.message;
        } catch (const CLI::ParseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ToolOptions, TheLastOfARepeatedOptionCountsButListsKeepEveryWord) {
    CLI::App tool("test");
    CLI::App* command = tool.add_subcommand("cmd");
    std::string single;
    std::vector<std::string> list;
    command->add_option("--one", single);
    command->add_option("ITEMS", list);
    options::lastRepeatCounts(tool);
    // Last word first again: the command line is "cmd --one 1 --one 2 a b". The rule was set on
    // the parent tool, yet it governs the subcommand's option, which ends as "2", while the list
    // keeps both a and b.
    std::vector<std::string> words = {"b", "a", "2", "--one", "1", "--one", "cmd"};
    tool.parse(words);
    EXPECT_EQ(single, "2");
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
}

TEST(ToolOptions, AWordNobodyWantsIsNamedForWhatItLooksLike) {
    // A leading dash makes a word an option, except when the dash stands alone. The caller's own
    // phrase is used just for the words that are not options.
    const struct {
        const char* word;
        const char* message;
    } cases[] = {{"--frob", "unknown option '--frob'"},
                 {"-x", "unknown option '-x'"},
                 {"frob", "unknown command 'frob'"},
                 {"-", "unknown command '-'"}};
    for (const auto& c : cases) {
        try {
            options::refuseWord(c.word, "unknown command");
            ADD_FAILURE() << c.word;
        } catch (const CLI::ParseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(Help, WrappingKeepsWordsWholeAndLinesWithinTheWidth) {
    const std::string text =
        "one two three four five six seven eight nine ten eleven twelve\nsecond paragraph";
    // The width of 20 counts the hanging indent of 4 but not the margin of 2. So "five six seven"
    // takes 4 + 14 = 18 and "eight" no longer fits, while "second paragraph" takes exactly 4 + 16
    // = 20. The first line gets neither indent, and a newline in the text starts a new line that
    // keeps both.
    const std::string wrapped = help::wrap(text, 20, 2, 4);
    EXPECT_EQ(wrapped,
              "one two three four\n"
              "      five six seven\n"
              "      eight nine ten\n"
              "      eleven twelve\n"
              "      second paragraph\n");
    // A word longer than the width stands on a line of its own rather than being cut.
    EXPECT_EQ(help::wrap("a abcdefghijkl b", 5), "a\nabcdefghijkl\nb\n");
}

TEST(Lines, ALongLineIsCutAtTheBoundAndTheNextLineIsWhole) {
    // The ten characters beyond the bound are dropped together with the line's end, so they do not
    // come back as a line of their own. The last line has no newline and still counts.
    std::istringstream in(std::string(lines::kLongest + 10, 'x') + "\nnext\nlast");
    std::string line;
    ASSERT_TRUE(lines::read(in, line));
    EXPECT_EQ(line.size(), lines::kLongest);
    ASSERT_TRUE(lines::read(in, line));
    EXPECT_EQ(line, "next");
    ASSERT_TRUE(lines::read(in, line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(lines::read(in, line));
}

}  // namespace
