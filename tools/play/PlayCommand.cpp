// The words of trisolo-tools play: its opponent, who opens, and how the agent learns.

#include <iostream>
#include <memory>

#include "base/Stop.h"
#include "learning/Learning.h"
#include "tools/common/Numbers.h"
#include "tools/play/Play.h"

namespace play {

namespace {

// A learning parameter: the whole text a number, then the program's own range rule.
CLI::Validator learningValue(learning::Parameter parameter) {
    return CLI::Validator(
        [parameter](std::string& text) {
            float value = 0;
            if (!toolnumbers::parseReal(text, value) || !learning::acceptable(parameter, value)) {
                return "wants " + toolnumbers::learningRange(parameter) + ", not '" + text + "'";
            }
            return std::string();
        },
        "X");
}

void refuseMisfits(const PlayRequest& r, const CLI::App& command) {
    const bool learner = readsTable(r.opponent);
    if (!learner && r.learning.on) options::refuse("--learn needs --opponent q or sarsa");
    if (!learner && r.showValues) options::refuse("--show-values needs --opponent q or sarsa");
    if (r.opponent != "sarsa" && command.count("--epsilon") > 0) {
        options::refuse("--epsilon is for --opponent sarsa only");
    }
}

}  // namespace

void addCommand(CLI::App& tool, options::Work& work) {
    auto request = std::make_shared<PlayRequest>();
    CLI::App* play = options::addCommand(tool, "play", "Play O against the learned agent (X)");
    options::addFile(*play, request->file, "the data file (read for q and sarsa)");
    play->add_option("--opponent", request->opponent, "who plays X (q)")
        ->check(CLI::IsMember({"q", "sarsa", "minimax", "random"}));
    play->add_option("--first", request->first, "who opens each game (random)")
        ->check(CLI::IsMember({"me", "agent", "random"}));
    play->add_flag("--show-values", request->showValues, "show the agent's values for its move");
    CLI::Option* learn =
        play->add_flag("--learn", request->learning.on, "learn, and save FILE after every game");
    play->add_option("--alfa", request->learning.alfa, "learning rate (0.3)")
        ->check(learningValue(learning::Parameter::Alfa))
        ->needs(learn);
    play->add_option("--delta", request->learning.delta, "discount (0.8)")
        ->check(learningValue(learning::Parameter::Delta))
        ->needs(learn);
    play->add_option("--epsilon", request->learning.epsilon, "SARSA's greedy share (0.8)")
        ->check(learningValue(learning::Parameter::Epsilon))
        ->needs(learn);
    // As in curve, the last of a repeated option counts.
    for (CLI::Option* option : play->get_options()) {
        if (option->get_expected_min() > 0) {
            option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
    }
    play->callback([play, request, &work] {
        options::rejectExtras(*play);
        refuseMisfits(*request, *play);
        work = [request] {
            stop::installHandlers();
            return runPlay(*request, std::cin, std::cout, std::cerr);
        };
    });
}

}  // namespace play
