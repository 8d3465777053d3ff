// The words of trisolo-tools play: its opponent, who opens, and how the agent learns.

#include <iostream>
#include <memory>

#include "base/Numbers.h"
#include "base/Stop.h"
#include "learning/Learning.h"
#include "tools/common/LearningOptions.h"
#include "tools/play/Play.h"

namespace play {

namespace {

// Refuses combinations that no option can judge alone, so it runs after all the words are parsed.
// For example, minimax with --learn is refused, while random without FILE passes.
void refuseMisfits(const PlayRequest& r, const CLI::App& command) {
    const bool learner = readsTable(r.opponent);
    if (learner && command.count("FILE") == 0) {
        options::refuse("FILE is required: " + r.opponent +
                        " plays from a table (minimax and random need none)");
    }
    if (!learner && r.learning.on) options::refuse("--learn needs --opponent q or sarsa");
    if (!learner && r.showValues) options::refuse("--show-values needs --opponent q or sarsa");
    if (r.opponent != "sarsa" && command.count("--epsilon") > 0) {
        options::refuse("--epsilon is for --opponent sarsa only");
    }
}

}  // namespace

void addCommand(CLI::App& tool, options::Work& work) {
    // The options write into the request during parsing and the session reads it later, both after
    // this function has returned, so the lambdas share its ownership.
    auto request = std::make_shared<PlayRequest>();
    CLI::App* play = options::addCommand(tool, "play", "Play O against the learned agent (X)");
    // The parser must let FILE be absent, since minimax and random play without it;
    // refuseMisfits() demands it for the opponents that read a table.
    options::addFile(*play, request->file, "the data file, which q and sarsa play from")
        ->required(false);
    play->add_option("--opponent", request->opponent, "who plays X (q)")
        ->check(CLI::IsMember(namedplayers::gameOpponents()));
    play->add_option("--first", request->first, "who opens each game (random)")
        ->check(CLI::IsMember({"me", "agent", "random"}));
    play->add_flag("--show-values", request->showValues,
                   "before each agent move, its values under the free cells, its best in [ ]");
    play->add_flag("--learn", request->learning.on, "learn, and save FILE after every game");
    auto learningWords = std::make_shared<learningoptions::Words>();
    learningoptions::declare(*play, *learningWords, learningoptions::kProgram);
    play->footer(learningoptions::terms());
    play->callback([play, request, learningWords, &work] {
        options::rejectExtras(*play);
        // Without --learn these rates would have no effect, so giving one is refused rather than
        // ignored.
        if (!request->learning.on && learningoptions::anyGiven(*play)) {
            options::refuse("--alfa, --delta and --epsilon need --learn");
        }
        const learningoptions::Values values =
            learningoptions::read(*play, *learningWords, learningoptions::kProgram);
        request->learning.alfa = values.alfa;
        request->learning.delta = values.delta;
        request->learning.epsilon = values.epsilon;
        refuseMisfits(*request, *play);
        // The stop handlers are installed when the work runs, not during parsing, and before
        // runPlay() waits for its first line.
        work = [request] {
            stop::installHandlers();
            return runPlay(*request, std::cin, std::cout, std::cerr);
        };
    });
}

}  // namespace play
