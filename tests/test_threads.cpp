#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/Console.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "learning/Table.h"
#include "players/Engine.h"
#include "service/TrainLoop.h"
#include "tests/LearningSupport.h"

namespace {

using Cells = std::vector<char>;

using Threads = FreshTable;

TEST_F(Threads, NoUpdateIsLostWhenLearnersShareARecord) {
    // Every learner ends many games on the same (position, move) pair; each end applies the
    // same step v -> (100 - v) * alfa + v, so the result does not depend on the order and any
    // lost update would leave the value short.
    const Cells position = {1, 2, 0, 2, 0, 1, 1, 0, 2};
    const Cells won = {1, 1, 1, 2, 2, 0, 0, 0, 0};
    const float alfa = 1e-4f;
    const int learners = 8, ends = 1500;
    {
        std::vector<std::unique_ptr<boost::thread>> threads;
        for (int t = 0; t < learners; ++t) {
            threads.emplace_back(new boost::thread([&, t] {
                console::Redirect quiet(nullptr, nullptr);
                std::unique_ptr<AiPlayer> player;
                if (t % 2) {
                    player.reset(new QPlayer("q", 1, alfa, 0.8f));
                } else {
                    player.reset(new SarsaPlayer("s", 1, 1.0f, alfa, 0.8f));
                }
                StdState start(position), final(won);
                std::unique_ptr<IState> next(player->takeAction(&start, 2));
                for (int i = 0; i < ends; ++i) player->gameEnded(&final);
            }));
        }
        for (auto& t : threads) t->join();
    }
    float expected = 0.0f;
    for (int i = 0; i < learners * ends; ++i) {
        expected = static_cast<float>((100.0 - expected) * static_cast<double>(alfa) + expected);
    }
    EXPECT_EQ(AiPlayer::states.at(StdState(position).getBoardId())->getQ(2), expected);
    EXPECT_GT(expected, 60.0f);  // far from converged: every update shows
}

TEST_F(Threads, LearnersPlayingEachOtherKeepTheTableWhole) {
    const int workers = 6, games = 150;
    {
        std::vector<std::unique_ptr<boost::thread>> threads;
        for (int t = 0; t < workers; ++t) {
            threads.emplace_back(new boost::thread([t] {
                console::Redirect quiet(nullptr, nullptr);
                seedRandom(workerSeed(t));
                QPlayer q("AI:QLearning", 1, 0.3f, 0.8f);
                SarsaPlayer s("AI:Sarsa", 2, 0.8f, 0.3f, 0.8f);
                Engine engine(&q, &s);
                for (int g = 0; g < games; ++g) engine.startGame();
            }));
        }
        for (auto& t : threads) t->join();
    }
    ASSERT_FALSE(AiPlayer::states.empty());
    for (auto& entry : AiPlayer::states) {
        AiState* r = entry.second;
        EXPECT_EQ(entry.first, r->getBoardId());
        EXPECT_EQ(r->getWinner(), -1);
        ASSERT_EQ(r->getActionsAvailable().size(), r->getQ().size());
        for (float v : r->getQ()) {
            EXPECT_TRUE(std::isfinite(v) && v >= -100.0f && v <= 100.0f) << v;
        }
    }
}

// Tables are independent objects: two runs of the training loop on two tables in two threads at
// once give each table the very bytes it gets when trained alone, seeded alike; neither run
// touches the program's table.
TEST_F(Threads, TwoTablesTrainedAtOnceAreEachTheTableTrainedAlone) {
    trainloop::Settings runs[2];
    runs[0].seed = 11;
    runs[1].seed = 12;
    runs[1].learner = namedplayers::Kind::Sarsa;
    for (trainloop::Settings& s : runs) s.maxGames = 5000;
    auto train = [&](const trainloop::Settings& s, learning::Table& table) {
        trainloop::run(table, s, [](const trainloop::Progress&) { return true; });
    };
    std::string alone[2];
    for (int k = 0; k < 2; ++k) {
        learning::Table table;
        train(runs[k], table);
        alone[k] = table.encode();
        EXPECT_FALSE(alone[k].empty());
    }
    EXPECT_NE(alone[0], alone[1]);

    learning::Table tables[2];
    {
        boost::thread first([&] { train(runs[0], tables[0]); });
        boost::thread second([&] { train(runs[1], tables[1]); });
        first.join();
        second.join();
    }
    for (int k = 0; k < 2; ++k) EXPECT_EQ(tables[k].encode(), alone[k]) << k;
    EXPECT_TRUE(AiPlayer::states.empty());
}

}  // namespace
