#include "tools/train/TrainGames.h"

#include <chrono>
#include <utility>

#include "analysis/NoisyMinimaxPlayer.h"
#include "base/Console.h"
#include "base/Stop.h"
#include "board/Common.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "players/PlayerNames.h"
#include "players/RandomPlayer.h"

namespace train {

namespace {

std::unique_ptr<IPlayer> makeLearner(learning::Table& table, const TrainSettings& s) {
    if (s.learner == Learner::Sarsa) {
        return std::make_unique<SarsaPlayer>(table, names::kSarsa, 1, s.epsilon, s.alfa, s.delta);
    }
    return std::make_unique<QPlayer>(table, names::kQLearningInTraining, 1, s.alfa, s.delta);
}

std::unique_ptr<IPlayer> makeOpponent(const TrainSettings& s) {
    switch (s.opponent) {
        case Opponent::Random:
            return std::make_unique<RandomPlayer>(names::kRandom, 2);
        case Opponent::Noisy:
            return std::make_unique<NoisyMinimaxPlayer>(names::kMinimaxInTraining, 2, s.noise);
        case Opponent::Sparring:
            break;
    }
    return std::make_unique<SparringTrainer>(names::kMinimaxInTraining, 2, s.noise,
                                             recipe::kRefuteShare);
}

}  // namespace

Games::Games(learning::Table& table, const TrainSettings& settings)
    : opponent(makeOpponent(settings)),
      learner(makeLearner(table, settings)),
      engine(opponent.get(), learner.get()),
      sparring(dynamic_cast<SparringTrainer*>(opponent.get())),
      second(settings.second) {
    seedRandom(workerSeed(0));
}

void Games::aimAt(std::map<unsigned int, unsigned> refutations) {
    if (sparring) sparring->aimAt(std::move(refutations));
}

long long Games::play(long long games, const std::function<void(long long)>& tick) {
    using Clock = std::chrono::steady_clock;
    const auto every = std::chrono::milliseconds(100);
    auto next = Clock::now() + every;
    long long played = 0;
    while (played < games && !stop::requested()) {
        {
            // The players and the engine print every move; the progress below must not be
            // silenced with them.
            const console::Silence silence;
            // Drawn as the engine draws its coin, so that a share of 0.5 is the program's toss.
            engine.playGame(rndf() < second ? opponent.get() : learner.get());
        }
        // The clock is read once every 256 games, a fraction of a millisecond of play.
        if ((++played & 255) == 0 && Clock::now() >= next) {
            tick(played);
            next = Clock::now() + every;
        }
    }
    return played;
}

}  // namespace train
