/*
 * Builds the advice as a list of sentences, from the run's settings compared with the recipe's. A
 * certified table takes a short branch that returns early; otherwise one chain picks at most one
 * step about the opponent or the checks, and independent tests then add steps for seats, learning
 * rate and learner. Setting names come through the caller's Namer, so the same logic serves each
 * front end.
 */
#include "service/NextSteps.h"

#include "base/Numbers.h"
#include "service/Recipe.h"

namespace nextsteps {

std::vector<std::string> after(const trainloop::Settings& s, bool certified, const Namer& name) {
    using namedplayers::Kind;
    const std::string recipeOpponent = name(Setting::Opponent) + " " + trainloop::recipe::kOpponent;
    std::vector<std::string> steps = {
        "more games: train again, from the saved table, or a larger " + name(Setting::MaxGames)};
    // A default-constructed Settings stands for the recipe, so noise, chunk and second are
    // compared with the loop's own defaults.
    const trainloop::Settings recipe;
    if (certified) {
        // Unbeatable already: what is left is the wins it gives away against random play.
        if (s.opponent != Kind::Sparring) {
            steps.push_back("the sparring trainer, " + recipeOpponent +
                            ", punishes wins given away");
        } else if (s.noise != recipe.noise) {
            steps.push_back("the measured recipe, " + recipeOpponent);
        }
        // An empty name means the front end lacks this setting, and the step is dropped rather
        // than printed with a gap.
        const std::string until = name(Setting::UntilCertified);
        if (!until.empty()) steps.push_back("or stop at the first unbeatable table: " + until);
        return steps;
    }
    // The noise decides which kind a noisy player amounts to: at 1 it is random play, at 0 it is
    // minimax. The general Noisy case below therefore sees only shares between the two, such as
    // 0.45.
    if (s.opponent == Kind::Random || (s.opponent == Kind::Noisy && s.noise >= 1)) {
        steps.push_back("the sparring trainer, " + recipeOpponent +
                        " (random play lets mistakes pass)");
    } else if (s.opponent == Kind::Minimax || (s.opponent == Kind::Noisy && s.noise <= 0)) {
        steps.push_back("the sparring trainer, " + recipeOpponent + " (minimax never errs)");
    } else if (s.opponent == Kind::Noisy) {
        steps.push_back("the sparring trainer, " + recipeOpponent + ", plays what checks find");
    } else if (s.noise != recipe.noise) {
        steps.push_back("the measured recipe, " + recipeOpponent);
    } else if (s.chunk > recipe.chunk) {
        // Reached only when the noise already equals the recipe's, so a run that differs in both
        // hears about the noise first. A smaller chunk than the recipe's gets no step.
        steps.push_back("checks more often, " + name(Setting::Chunk) + " " +
                        std::to_string(recipe.chunk) +
                        ", so that the lines it plays are the latest");
    }
    // At 0 or 1 the learner sits in a single seat in all its games, while the check judges it from
    // both.
    if (s.second <= 0 || s.second >= 1) {
        steps.push_back("both seats, " + name(Setting::Second) + " " +
                        numbers::formatNumber(recipe.second) + " (now " +
                        numbers::formatNumber(s.second) + "): the check judges both");
    }
    const std::string alfa = name(Setting::Alfa);
    const std::string recipeAlfa = numbers::formatNumber(trainloop::recipe::kAlfa);
    // A rate above 0 and up to kAlfa gets no step; 0.3 against the recipe's 0.2 gets the second
    // one.
    if (s.alfa <= 0) {
        steps.push_back("a learning rate, " + alfa + " " + recipeAlfa + " (at " + alfa +
                        " 0 nothing is learned)");
    } else if (s.alfa > trainloop::recipe::kAlfa) {
        steps.push_back("a lower learning rate, " + alfa + " " + recipeAlfa + " (now " +
                        numbers::formatNumber(s.alfa) + "), so that the values settle");
    }
    if (s.learner == Kind::Sarsa) {
        steps.push_back("the Q-learning agent, " + name(Setting::Learner) +
                        " q: the check judges its greedy choice");
    }
    return steps;
}

}  // namespace nextsteps
