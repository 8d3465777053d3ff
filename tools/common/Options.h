#pragma once
// How the commands of trisolo-tools read their words. CLI11 gives every command --help and its
// checks; what CLI11 cannot say in the tool's words (a word a command has no use for, a number
// not written in whole decimal digits) the commands say through these helpers, always as a
// CLI::ParseError, which the tool reports in one line on standard error with exit status 2.

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

namespace options {

// The work of the command given, run once all its words are read; returns the exit status.
using Work = std::function<int()>;

// A command of the tool. The words it does not know are kept for rejectExtras, so that the
// message can name them.
CLI::App* addCommand(CLI::App& tool, const std::string& name, const std::string& about);

// The data file a command works on, FILE: required, and never the empty name, which names no
// file and would leave a stray lock file beside nothing.
CLI::Option* addFile(CLI::App& command, std::string& file, const std::string& about);

// The last of a repeated option counts, in every command of the tool: a later word mends an
// earlier one, as a shell alias or a script's defaults expect. Called once, after every
// command is declared; arguments and options that take lists are left as they are.
void lastRepeatCounts(CLI::App& tool);

// The message for a word nobody has a use for: "unknown option 'W'" for an option, else
// `what` and the word ("unknown command 'W'", "unexpected argument 'W'").
[[noreturn]] void refuseWord(const std::string& word, const std::string& what);

// Refuses, as a CLI::ParseError, the first word `command` had no use for: an unknown option or
// an argument too many.
void rejectExtras(const CLI::App& command);

// The one of `words` that `typed` most likely misspells (at most two letters off, a swap of two
// letters counting as one), for a refusal's "did you mean"; empty when none is near.
std::string nearest(const std::string& typed, const std::vector<std::string>& words);

// Refuses what was given, in the tool's words.
[[noreturn]] void refuse(const std::string& message);

// The message of a parse error of the words `words`, without the command's name.
std::string describe(const CLI::ParseError& error, const std::vector<std::string>& words);

}  // namespace options
