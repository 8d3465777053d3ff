#pragma once
// The learning options of every command that learns (play --learn, train, serve --learn): the
// names, their usual aliases, what they mean, and the one check of their values, so that each
// command refuses the same text with the same words.

#include <CLI/CLI.hpp>
#include <string>

#include "learning/Learning.h"

namespace learningoptions {

struct Values {
    float alfa, delta, epsilon;
};

// The program's own values, which the commands whose games learn as the program's do (play
// --learn, serve --learn) start from; train starts from its recipe's.
constexpr Values kProgram = {learning::kDefaultAlfa, learning::kDefaultDelta,
                             learning::kDefaultEpsilon};

// The words as given, before they are checked.
struct Words {
    std::string alfa, delta, epsilon;
};

// Declares --alfa (also --alpha), --delta (also --gamma) and --epsilon on `command`, read into
// `words`, with `defaults` in their help.
void declare(CLI::App& command, Words& words, const Values& defaults);

// Whether any of the three was given.
bool anyGiven(const CLI::App& command);

// The values given, the defaults for the others. A value that is not a whole number within
// the float range, or outside the learning range, is refused as a CLI::ParseError:
// "--alfa wants a number from 0 to 1, not '2.5'".
Values read(const CLI::App& command, const Words& words, const Values& defaults);

// The help's paragraph on what the terms and the rewards mean, so that a value can be read.
std::string terms();

}  // namespace learningoptions
