#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "analysis/NoisyTrainer.h"
#include "base/Console.h"
#include "board/Common.h"
#include "learning/QPlayer.h"
#include "players/Engine.h"
#include "tests/LearningSupport.h"
#include "tools/train/TrainPool.h"

namespace {

using Cells = std::vector<char>;
using Snapshot = std::vector<std::pair<unsigned int, std::vector<float>>>;

class ExactJudges : public FreshTable {};

// Plays `games` seeded games of the Q-learning agent against the noisy trainer on this thread.
void trainHere(int games, unsigned int seed) {
    seedRandom(seed);
    console::Redirect silent(nullptr, nullptr);
    NoisyTrainer trainer("Min-Max algorithm", 2, 0.45f);
    QPlayer learner("AI:QLearning", 1, 0.2f, 0.8f);
    Engine engine(&trainer, &learner);
    for (int i = 0; i < games; ++i) engine.startGame();
}

TEST_F(ExactJudges, TheSolvedTableAndTheSearchJudgeEveryTableAlike) {
    // An empty table (the lowest free cell everywhere), a half-trained one and a better one.
    for (int games : {0, 300, 3000}) {
        SCOPED_TRACE(games);
        trainHere(games, 17);
        FrozenPolicy policy;
        exact::Search solved(policy, exact::Judge::Solved);
        exact::Search searched(policy, exact::Judge::Searched);
        for (bool first : {true, false}) {
            std::vector<int> lineA, lineB;
            EXPECT_EQ(solved.worst(Cells(9, 0), first, lineA),
                      searched.worst(Cells(9, 0), first, lineB));
            EXPECT_EQ(lineA, lineB);
        }
        EXPECT_EQ(solved.reached(), searched.reached());
        EXPECT_EQ(solved.suboptimal(), searched.suboptimal());
        clear();
    }
}

TEST_F(ExactJudges, SharesAgainstRandomAreWholePartsOfEveryLine) {
    for (int games : {0, 3000}) {
        trainHere(games, 5);
        FrozenPolicy policy;
        const exact::Verdict verdict = exact::judgeBothSeats(policy);
        for (bool first : {true, false}) {
            const exact::Shares s = exact::againstRandom(policy, first);
            EXPECT_EQ(s.wins + s.draws + s.losses, s.total);
            // Some line loses exactly when the worst outcome of that seat is a loss.
            EXPECT_EQ(s.losses > 0, (first ? verdict.first : verdict.second) < 0) << games;
        }
        clear();
    }
}

class TrainPoolThreads : public FreshTable {};

Snapshot snapshot() {
    Snapshot all;
    for (const auto& entry : AiPlayer::states) all.emplace_back(entry.first, entry.second->getQ());
    return all;
}

TEST_F(TrainPoolThreads, EveryChunkPlaysItsGamesAndTheTableHoldsStillBetweenChunks) {
    for (unsigned int workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        train::Settings settings;
        settings.workers = workers;
        setProcessSeed(3);
        train::Pool pool(settings);
        ASSERT_EQ(pool.size(), static_cast<int>(workers));
        for (long long chunk : {1, 7, 250}) {
            EXPECT_EQ(pool.playChunk(chunk, [](long long) {}), chunk);
            const Snapshot before = snapshot();
            EXPECT_FALSE(before.empty());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(snapshot(), before) << "a worker played outside its chunk";
        }
    }
}

}  // namespace
