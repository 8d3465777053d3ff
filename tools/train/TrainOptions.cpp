/*
 * Declares the options of the train command and turns their texts into checked settings. Parsing
 * is split in two: declare() binds each option to a string, and once CLI11 has filled them
 * settingsOf() reads the strings, so that a refusal can quote exactly what was typed. An option
 * left out keeps the default its settings already hold. The first text that does not fit ends the
 * reading with an exception, so no half-checked settings are returned.
 */
#include "tools/train/TrainOptions.h"

#include "base/Numbers.h"
#include "board/Common.h"
#include "learning/Learning.h"
#include "tools/common/LearningOptions.h"
#include "tools/common/Options.h"
#include "tools/common/TableFile.h"

namespace train {

namespace {

// A lower learning rate than the program's (service/Recipe.h).
const learningoptions::Values kTrainLearning = {kTrainAlfa, learning::kDefaultDelta,
                                                learning::kDefaultEpsilon};

// Never returns, which lets callers go straight on to use the value they have just checked.
[[noreturn]] void refuse(const std::string& option, const std::string& want,
                         const std::string& text) {
    throw CLI::ValidationError(option, "wants " + want + ", not '" + text + "'");
}

// Both bounds are included: with low 1, "0" is refused and "1" accepted. The parser takes nine
// digits at most, so high should not exceed 999999999.
unsigned int wholeNumber(const std::string& option, const std::string& text, unsigned int low,
                         unsigned int high) {
    unsigned int value = 0;
    // The parse comes first, so the bounds are compared only with a number that was really read.
    if (!numbers::parseNineDigits(text, value) || value < low || value > high) {
        refuse(option, "a whole number from " + std::to_string(low) + " to " + std::to_string(high),
               text);
    }
    return value;
}

}  // namespace

void declare(CLI::App& command, Words& w) {
    options::addFile(command, w.file, "the data file, created when it does not exist")
        ->type_name("");
    // Each string is bound by reference, so the words must outlive the parsing, not just this
    // call.
    auto option = [&](const char* name, std::string& into, const char* type,
                      const std::string& about) {
        command.add_option(name, into, about)->type_name(type);
    };
    option("--learner", w.learner, "q|sarsa", "the learning agent (default q)");
    option("--opponent", w.opponent, "sparring:P|noisy:P|minimax|random",
           "noisy:P plays a random move with probability P, else a best minimax move "
           "(minimax is noisy:0); sparring:P also plays the lines along which the last check "
           "beat the table, and best moves once the learner has played a move the best "
           "unbeatable player would not (default " +
               std::string(trainloop::recipe::kOpponent) + ")");
    option("--second", w.second, "S",
           "the share of games the learner plays second (default " +
               numbers::formatNumber(trainloop::recipe::kSecondShare) +
               "; the program tosses a coin, 0.5)");
    // The same defaults are passed here and to the read in settingsOf(); change them together, or
    // the options would be declared with one set and read with another.
    learningoptions::declare(command, w.learning, kTrainLearning);
    option("--chunk", w.chunk, "N",
           "games between checks (default " + std::to_string(trainloop::recipe::kChunk) + ")");
    option("--max-games", w.maxGames, "N",
           "give up after N games (default " + std::to_string(trainloop::recipe::kMostGames) + ")");
    option("--seed", w.seed, "S", "the run's seed, instead of TRISOLO_SEED or the time");
    option("--until", w.until, "best|certified",
           "best: stop when the table is unbeatable and wins against random play as often as "
           "an unbeatable player can, from both seats; certified: as soon as it is unbeatable "
           "(default best)");
    command.footer(
        "The check judges the Q-learning agent's frozen greedy choice (an immediate win first, "
        "then the largest value), also when the learner is SARSA. The run stops as soon as the "
        "check finds the table unbeatable from both seats and winning against a uniformly "
        "random player as often as an unbeatable player can, from both seats (eval shows both "
        "figures), or with --until certified as soon as it finds it unbeatable.\n" +
        learningoptions::terms());
}

TrainSettings settingsOf(const CLI::App& command, const Words& w) {
    TrainSettings s;
    s.file = w.file;
    // Read without asking whether the option was given, because the words start out with a valid
    // learner and opponent.
    if (!trainloop::readLearner(w.learner, s)) refuse("--learner", "q or sarsa", w.learner);
    if (!trainloop::readOpponent(w.opponent, s)) {
        refuse("--opponent", trainloop::kOpponentWords, w.opponent);
    }
    const learningoptions::Values learned =
        learningoptions::read(command, w.learning, kTrainLearning);
    s.alfa = learned.alfa;
    s.delta = learned.delta;
    s.epsilon = learned.epsilon;
    // The strings of the options from here on are empty unless given, and an empty text is no
    // number; the count is therefore asked first, and without the option the default share stays.
    if (command.count("--second") && !numbers::parseShare(w.second, s.second)) {
        refuse("--second", "a share from 0 to 1", w.second);
    }
    if (command.count("--chunk")) s.chunk = wholeNumber("--chunk", w.chunk, 1, 999999999);
    if (command.count("--max-games")) {
        s.maxGames = wholeNumber("--max-games", w.maxGames, 1, 999999999);
    }
    if (command.count("--until")) {
        // Both words are checked before the comparison below, which would otherwise take a
        // misspelt "bset" for certified.
        if (w.until != "best" && w.until != "certified") {
            refuse("--until", "best or certified", w.until);
        }
        s.untilBest = w.until == "best";
    }
    if (command.count("--seed")) {
        // The whole range of an unsigned int is allowed, unlike the nine digits of the counts,
        // since any seed printed by an earlier run must be accepted again.
        if (!numbers::parseWholeNumber(w.seed.c_str(), s.seed)) {
            refuse("--seed", "a whole number from 0 to 4294967295", w.seed);
        }
        // Set only after a successful parse; train() hands the seed on only when this is true, so
        // --seed 0 differs from no seed at all.
        s.seedGiven = true;
    }
    return s;
}

}  // namespace train
