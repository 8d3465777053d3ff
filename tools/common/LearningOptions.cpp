/*
 * Turns the learning options of a command into checked numbers. declare binds each option to a
 * string, so CLI11 stores the text unconverted; after parsing, read passes each string through
 * checked, which parses it, tests its range and refuses a bad one. The Words given to declare must
 * live until then, since CLI11 writes into them.
 */
#include "tools/common/LearningOptions.h"

#include "base/Numbers.h"
#include "learning/Learning.h"
#include "service/Words.h"
#include "tools/common/Options.h"

namespace learningoptions {

namespace {

float checked(const CLI::App& command, const char* option, const std::string& text,
              learning::Parameter parameter, float fallback) {
    // An option not given takes the fallback untested, so the caller's defaults must already be
    // acceptable.
    if (command.count(option) == 0) return fallback;
    float value = 0;
    // The value as given: -1 is no default here, since the help states each default.
    if (!numbers::parseReal(text, value) || !learning::acceptableAsGiven(parameter, value)) {
        // refuse throws, so the return below is reached only with a parsed value in range.
        options::refuse(std::string(option) + " wants " + words::learningRange(parameter) +
                        ", not '" + text + "'");
    }
    return value;
}

}  // namespace

void declare(CLI::App& command, Words& words, const Values& defaults) {
    command
        .add_option("--alfa,--alpha", words.alfa,
                    "learning rate, 0 to 1 (default " + numbers::formatNumber(defaults.alfa) + ")")
        ->type_name("A");
    command
        .add_option("--delta,--gamma", words.delta,
                    "discount, 0 to 1 (default " + numbers::formatNumber(defaults.delta) + ")")
        ->type_name("D");
    command
        .add_option("--epsilon", words.epsilon,
                    "SARSA's chance of the greedy move (default " +
                        numbers::formatNumber(defaults.epsilon) + ")")
        ->type_name("E");
}

bool anyGiven(const CLI::App& command) {
    // count finds an option by any of its names, so --alpha counts as --alfa.
    return command.count("--alfa") + command.count("--delta") + command.count("--epsilon") > 0;
}

Values read(const CLI::App& command, const Words& words, const Values& defaults) {
    // Braces evaluate left to right, so of several bad values alfa is refused before delta, and
    // delta before epsilon.
    return {checked(command, "--alfa", words.alfa, learning::Parameter::Alfa, defaults.alfa),
            checked(command, "--delta", words.delta, learning::Parameter::Delta, defaults.delta),
            checked(command, "--epsilon", words.epsilon, learning::Parameter::Epsilon,
                    defaults.epsilon)};
}

std::string terms() {
    // The rewards are formatted from the constants, so the help follows a change to them.
    return "Learning: after each of its moves the agent pulls the value of its previous move "
           "towards the reward plus --delta times the value of the move it would play now, by "
           "the share --alfa of the difference. Rewards: " +
           numbers::formatNumber(learning::kWinReward) + " a win, " +
           numbers::formatNumber(learning::kDrawReward) + " a draw, " +
           numbers::formatNumber(learning::kLossReward) +
           " a loss, 0 any other move; so a value near " +
           numbers::formatNumber(learning::kWinReward) +
           " promises a win. --epsilon is the chance that SARSA plays its greedy move, the "
           "reverse of the usual meaning; Q-learning never explores.";
}

}  // namespace learningoptions
