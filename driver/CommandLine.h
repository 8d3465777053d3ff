#pragma once
// The command line: the usage text, the mode and the settings each mode reads.

#include <string>

#include "learning/Learning.h"

namespace commandline {

// The run settings with their start values; a mode overwrites those it reads.
struct Settings {
    int mode = 0;
    std::string fileName = "out.dat";
    int iterations = 0;
    float epsilon = learning::kDefaultEpsilon;
    float alfa = learning::kDefaultAlfa;
    float delta = learning::kDefaultDelta;
    int n_thread = 1;
    // Why the settings cannot be run (Refused): one line for standard error.
    std::string refusal;
};

// The most worker threads a run may ask for.
constexpr int kMostThreads = 256;

enum class ParseResult { Run, Usage, BadMode, Refused };

// Fills `settings` from the arguments after the program name. Usage when there is no argument
// or a mode misses a required one; BadMode when the mode is not 1..6. Refused, with the reason
// in `settings.refusal`, for what would spoil the table or the run before anything is loaded:
// a learning parameter learning::acceptable refuses (it would push every value it touches,
// and through the data file every later run, to infinities), more than kMostThreads workers,
// or an empty file name.
ParseResult parseCommandLine(int argc, const char* const argv[], Settings& settings);

// Leading-number conversions: leading blanks and a sign are taken, digits up to the first other
// character, 0 without a number. An integer outside the range of int saturates to INT_MAX or
// INT_MIN.
int toInt(const char* text);
float toFloat(const char* text);

// The 39 lines of the usage text, each ended by a newline.
const std::string& usageText();

}  // namespace commandline
