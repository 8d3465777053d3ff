#include "tools/train/TrainOptions.h"

#include "base/Numbers.h"
#include "board/Common.h"
#include "learning/Learning.h"
#include "tools/common/LearningOptions.h"
#include "tools/common/Numbers.h"
#include "tools/common/Options.h"
#include "tools/common/TableFile.h"

namespace train {

namespace {

// A lower learning rate than the program's: the fastest recipe measured that certifies.
const learnopts::Values kTrainLearning = {kTrainAlfa, learning::kDefaultDelta,
                                          learning::kDefaultEpsilon};

[[noreturn]] void refuse(const std::string& option, const std::string& want,
                         const std::string& text) {
    throw CLI::ValidationError(option, "wants " + want + ", not '" + text + "'");
}

unsigned int wholeNumber(const std::string& option, const std::string& text, unsigned int low,
                         unsigned int high) {
    unsigned int value = 0;
    if (!toolnumbers::parseNineDigits(text, value) || value < low || value > high) {
        refuse(option, "a whole number from " + std::to_string(low) + " to " + std::to_string(high),
               text);
    }
    return value;
}

void readOpponent(const std::string& text, TrainSettings& s) {
    if (text == "random") {
        s.randomOpponent = true;
        return;
    }
    if (text == "minimax") {
        s.noise = 0;
        return;
    }
    const std::string prefix = "noisy:";
    if (text.compare(0, prefix.size(), prefix) == 0) {
        const std::string p = text.substr(prefix.size());
        char* end = nullptr;
        const float value = std::strtof(p.c_str(), &end);
        if (!p.empty() && *end == '\0' && value >= 0 && value <= 1) {
            s.noise = value;
            return;
        }
    }
    refuse("--opponent", "minimax, random or noisy:P with P from 0 to 1", text);
}

}  // namespace

void declare(CLI::App& command, Words& w) {
    options::addFile(command, w.file, "the data file, created when it does not exist")
        ->type_name("");
    auto option = [&](const char* name, std::string& into, const char* type,
                      const std::string& about) {
        command.add_option(name, into, about)->type_name(type);
    };
    option("--learner", w.learner, "q|sarsa", "the learning agent (default q)");
    option("--opponent", w.opponent, "minimax|random|noisy:P",
           "noisy:P plays a random move with probability P, else a best minimax move "
           "(default noisy:0.45; minimax is noisy:0)");
    learnopts::declare(command, w.learning, kTrainLearning);
    option("--chunk", w.chunk, "N", "games between checks (default 2500)");
    option("--max-games", w.maxGames, "N", "give up after N games (default 1000000)");
    option("--seed", w.seed, "S", "the run's seed, instead of TRISOLO_SEED or the time");
    command.footer(
        "Stops as soon as the exact check finds the table unbeatable from both seats. The check "
        "judges the Q-learning agent's frozen greedy choice (an immediate win first, then the "
        "largest value), also when the learner is SARSA.\n" +
        learnopts::terms());
}

TrainSettings settingsOf(const CLI::App& command, const Words& w) {
    TrainSettings s;
    s.file = w.file;
    if (w.learner == "sarsa") {
        s.learner = Learner::Sarsa;
    } else if (w.learner != "q") {
        refuse("--learner", "q or sarsa", w.learner);
    }
    readOpponent(w.opponent, s);
    const learnopts::Values learned = learnopts::read(command, w.learning, kTrainLearning);
    s.alfa = learned.alfa;
    s.delta = learned.delta;
    s.epsilon = learned.epsilon;
    if (command.count("--chunk")) s.chunk = wholeNumber("--chunk", w.chunk, 1, 999999999);
    if (command.count("--max-games")) {
        s.maxGames = wholeNumber("--max-games", w.maxGames, 1, 999999999);
    }
    if (command.count("--seed")) {
        if (!parseWholeNumber(w.seed.c_str(), s.seed)) {
            refuse("--seed", "a whole number from 0 to 4294967295", w.seed);
        }
        s.seedGiven = true;
    }
    return s;
}

}  // namespace train
