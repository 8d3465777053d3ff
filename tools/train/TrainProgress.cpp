#include "tools/train/TrainProgress.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "base/Numbers.h"

namespace train {

namespace {

// The bar and its count: "[" + 36 marks + "] " + "N/N games of this chunk" takes at most 78
// columns for chunks of up to nine digits.
constexpr int kBarWidth = 36;
constexpr int kLineWidth = 80;

// The measured recipe (service/Recipe.h), named as the options take it.
const std::string kRecipeOpponent = std::string("--opponent ") + trainloop::recipe::kOpponent;

}  // namespace

std::vector<std::string> nextSteps(const TrainSettings& s, bool certified) {
    std::vector<std::string> steps = {
        "more games: train again, from the saved table, or a larger --max-games"};
    const TrainSettings recipe;
    if (certified) {
        // Unbeatable already: what is left is the wins it gives away against random play.
        if (s.opponent != namedplayers::Kind::Sparring) {
            steps.push_back("the sparring trainer, " + kRecipeOpponent +
                            ", punishes wins given away");
        } else if (s.noise != recipe.noise) {
            steps.push_back("the measured recipe, " + kRecipeOpponent);
        }
        steps.push_back("or stop at the first unbeatable table: --until certified");
        return steps;
    }
    if (s.opponent == namedplayers::Kind::Random ||
        (s.opponent == namedplayers::Kind::Noisy && s.noise >= 1)) {
        steps.push_back("the sparring trainer, " + kRecipeOpponent +
                        " (random play lets mistakes pass)");
    } else if (s.opponent == namedplayers::Kind::Minimax ||
               (s.opponent == namedplayers::Kind::Noisy && s.noise <= 0)) {
        steps.push_back("the sparring trainer, " + kRecipeOpponent + " (minimax never errs)");
    } else if (s.opponent == namedplayers::Kind::Noisy) {
        steps.push_back("the sparring trainer, " + kRecipeOpponent + ", plays what checks find");
    } else if (s.noise != recipe.noise) {
        steps.push_back("the measured recipe, " + kRecipeOpponent);
    } else if (s.chunk > recipe.chunk) {
        steps.push_back("checks more often, --chunk " + std::to_string(recipe.chunk) +
                        ", so that the lines it plays are the latest");
    }
    if (s.second <= 0 || s.second >= 1) {
        steps.push_back("both seats, --second " + numbers::formatNumber(recipe.second) + " (now " +
                        numbers::formatNumber(s.second) + "): the check judges both");
    }
    if (s.alfa <= 0) {
        steps.push_back("a learning rate, --alfa " + numbers::formatNumber(kTrainAlfa) +
                        " (at --alfa 0 nothing is learned)");
    } else if (s.alfa > kTrainAlfa) {
        steps.push_back("a lower learning rate, --alfa " + numbers::formatNumber(kTrainAlfa) +
                        " (now " + numbers::formatNumber(s.alfa) + "), so that the values settle");
    }
    if (s.learner == namedplayers::Kind::Sarsa) {
        steps.push_back("the Q-learning agent, --learner q: the check judges its greedy choice");
    }
    return steps;
}

Progress::Progress(std::ostream& out, bool bar)
    : out(out), bar(bar), start(std::chrono::steady_clock::now()) {}

double Progress::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Progress::seeded(unsigned int seed) {
    out << "seed " << seed << ": --seed " << seed << " and the same options replay this run"
        << std::endl;
}

void Progress::tick(long long done, long long chunk) {
    if (!bar || chunk <= 0) return;
    const int filled = static_cast<int>(kBarWidth * done / chunk);
    std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << done
              << "/" << chunk << " games of this chunk" << std::flush;
    drawn = true;
}

void Progress::clear() {
    if (!drawn) return;
    std::cerr << "\r" << std::string(kLineWidth, ' ') << "\r" << std::flush;
    drawn = false;
}

void Progress::advise(const TrainSettings& settings, bool certified) {
    out << "to try next:\n";
    for (const std::string& step : nextSteps(settings, certified)) out << "  " << step << "\n";
    out << std::flush;
}

void Progress::checked(const trainlog::Check& check) {
    clear();
    out << trainlog::lines(check) << std::flush;
}

}  // namespace train
