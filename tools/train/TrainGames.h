#pragma once
// The games of a training run, played on the calling thread: its learner, its opponent and its
// engine, seeded as the program seeds its first worker, and printing nothing. Each game is a
// whole game from the empty board; before it one draw decides who opens (the learner plays
// second in the settings' share of the games). One thread, since every learner move takes the
// shared table's one lock: more threads only slowed the run down and made it depend on their
// interleaving.

#include <functional>
#include <map>
#include <memory>

#include "analysis/SparringTrainer.h"
#include "learning/Table.h"
#include "players/Engine.h"
#include "players/IPlayer.h"
#include "tools/train/TrainOptions.h"

namespace train {

class Games {
public:
    Games(learning::Table& table, const TrainSettings& settings);
    Games(const Games&) = delete;
    Games& operator=(const Games&) = delete;

    // Plays `games` games, fewer when a stop is requested (after the game in progress), and
    // returns how many it played. `tick` is called now and then with the games played so far.
    long long play(long long games, const std::function<void(long long)>& tick);

    // Whether the opponent plays refutations, and handing it those of the latest check.
    bool aims() const { return sparring != nullptr; }
    void aimAt(std::map<unsigned int, unsigned> refutations);

private:
    // Declared in the order the program's runs keep: the opponent first, then the learner.
    std::unique_ptr<IPlayer> opponent;
    std::unique_ptr<IPlayer> learner;
    Engine engine;
    SparringTrainer* sparring = nullptr;  // the opponent, when it is the sparring trainer
    float second;
};

}  // namespace train
