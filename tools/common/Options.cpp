/*
 * Wraps CLI11 so that commands refuse bad words in the tool's own phrases. Commands are declared
 * first, then lastRepeatCounts walks them once; during parsing unknown words are only collected,
 * and rejectExtras later throws for the first of them. The refusals are CLI11 parse errors, which
 * describe turns into the text to show.
 */
#include "tools/common/Options.h"

#include <algorithm>
#include <vector>

namespace options {

CLI::App* addCommand(CLI::App& tool, const std::string& name, const std::string& about) {
    CLI::App* command = tool.add_subcommand(name, about);
    // Without this CLI11 would throw its own error for unknown words before rejectExtras could
    // name one.
    command->allow_extras();
    return command;
}

CLI::Option* addFile(CLI::App& command, std::string& file, const std::string& about) {
    return command.add_option("FILE", file, about)
        ->required()
        ->check(CLI::Validator(
            [](std::string& name) {
                // A CLI11 validator accepts by returning an empty string; other text is the error.
                return name.empty() ? std::string("the name is empty: give the data file's name")
                                    : std::string();
            },
            "", "a file name"));
}

void lastRepeatCounts(CLI::App& tool) {
    // The filter accepts every declared command; without one, CLI11 gives only those parsed, none
    // before parsing.
    for (CLI::App* command : tool.get_subcommands([](CLI::App*) { return true; })) {
        for (CLI::Option* option : command->get_options()) {
            if (option->nonpositional() && option->get_expected_max() == 1 &&
                option->get_type_size_max() == 1) {
                option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
            }
        }
    }
}

void refuseWord(const std::string& word, const std::string& what) {
    // A lone "-" is not taken for an option, as it commonly stands for standard input.
    const bool option = word.size() > 1 && word[0] == '-';
    throw CLI::ExtrasError((option ? "unknown option '" : what + " '") + word + "'",
                           CLI::ExitCodes::ExtrasError);
}

void rejectExtras(const CLI::App& command) {
    // CLI11 keeps the "--" that ends the options among the words it had no use for.
    std::vector<std::string> extras;
    for (const std::string& word : command.remaining()) {
        if (word != "--") extras.push_back(word);
    }
    if (!extras.empty()) refuseWord(extras.front(), "unexpected argument");
}

std::string nearest(const std::string& typed, const std::vector<std::string>& words) {
    // Optimal string alignment distance: insertions, deletions, substitutions and swaps of
    // neighbours, each one.
    const auto distance = [](const std::string& a, const std::string& b) {
        // d[i][j] is the distance between the first i letters of a and the first j of b.
        std::vector<std::vector<std::size_t>> d(a.size() + 1,
                                                std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
        for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                // Swapped neighbours cost one: for "paly" and "play", d[3][3] becomes d[1][1] + 1
                // = 1, where two substitutions would give 2.
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
                }
            }
        }
        return d[a.size()][b.size()];
    };
    std::string best;
    // Starting at 3 admits distances up to 2; the strict comparison below keeps the earlier word
    // on a tie.
    std::size_t bestDistance = 3;
    for (const std::string& word : words) {
        const std::size_t far = distance(typed, word);
        // The distance must also be below the word's length: "ab" is 2 from "cd", which shares no
        // letter with it, so it is not suggested.
        if (far < bestDistance && far < word.size()) {
            best = word;
            bestDistance = far;
        }
    }
    return best;
}

void refuse(const std::string& message) { throw CLI::ValidationError(message); }

std::string describe(const CLI::ParseError& error, const std::vector<std::string>& words) {
    // CLI11 finds an option short of its value only when the words have run out, so the option
    // is the last word; its own message names the value's type instead.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && !words.empty() &&
        words.back().size() > 1 && words.back()[0] == '-') {
        // Cuts at '=', so "--svg=" is named "--svg"; with no '=' the whole word is kept.
        return words.back().substr(0, words.back().find('=')) + " needs a value";
    }
    return error.what();
}

}  // namespace options
