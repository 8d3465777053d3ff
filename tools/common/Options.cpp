#include "tools/common/Options.h"

#include <vector>

namespace options {

CLI::App* addCommand(CLI::App& tool, const std::string& name, const std::string& about) {
    CLI::App* command = tool.add_subcommand(name, about);
    command->allow_extras();
    return command;
}

CLI::Option* addFile(CLI::App& command, std::string& file, const std::string& about) {
    return command.add_option("FILE", file, about)
        ->required()
        ->check(CLI::Validator(
            [](std::string& name) {
                return name.empty() ? std::string("the name is empty: give the data file's name")
                                    : std::string();
            },
            "", "a file name"));
}

void lastRepeatCounts(CLI::App& tool) {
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

void refuse(const std::string& message) { throw CLI::ValidationError(message); }

std::string describe(const CLI::ParseError& error, const std::vector<std::string>& words) {
    // CLI11 finds an option short of its value only when the words have run out, so the option
    // is the last word; its own message names the value's type instead.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) && !words.empty() &&
        words.back().size() > 1 && words.back()[0] == '-') {
        return words.back().substr(0, words.back().find('=')) + " needs a value";
    }
    return error.what();
}

}  // namespace options
