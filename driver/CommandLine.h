#pragma once
// The command line: the usage text, the mode and the settings each mode reads.

#include <string>

#include "learning/Learning.h"

// The run settings with their start values; a mode overwrites those it reads.
struct Settings {
    int mode = 0;
    std::string fileName = "out.dat";
    int iterations = 0;
    float epsilon = learning::kDefaultEpsilon;
    float alfa = learning::kDefaultAlfa;
    float delta = learning::kDefaultDelta;
    int n_thread = 1;
    // The learning parameter refused (BadValue) and the text it was given as.
    std::string refusedName, refusedText;
};

enum class ParseResult { Run, Usage, BadMode, BadValue };

// Fills `settings` from the arguments after the program name. Usage when there is no argument
// or a mode misses a required one; BadMode when the mode is not 1..6; BadValue when a learning
// parameter is not a finite number (nan, inf, beyond the float range), which would poison every
// value it touches and, through the data file, every later run.
ParseResult parseCommandLine(int argc, const char* const argv[], Settings& settings);

// Leading-number conversions: leading blanks and a sign are taken, digits up to the first other
// character, 0 without a number. An integer beyond 32 bits saturates.
int toInt(const char* text);
float toFloat(const char* text);

// The 39 lines of the usage text, each ended by a newline.
const std::string& usageText();
