#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "analysis/ExploringLearner.h"
#include "board/Common.h"
#include "board/StdState.h"
#include "learning/QPlayer.h"
#include "learning/Table.h"
#include "tests/LearningSupport.h"
#include "tests/TestSupport.h"

namespace {

using positions::Cells;

// Off its list it is the agent, draw for draw; at a listed position it draws whether to explore
// and then a free cell in ascending order, and else plays the agent's move; at e = 0 it still
// draws and never explores.
TEST(ExploringLearner, ExploresOnlyAtListedPositionsWithItsChance) {
    const Cells listed = positions::kQuiet;  // free cells 2, 4 and 7
    const Cells other = {1, 2, 0, 2, 0, 1, 0, 1, 2};
    bool explored = false, kept = false;
    for (const float e : {0.0f, 0.5f, 1.0f}) {
        for (unsigned int seed = 0; seed < 40; ++seed) {
            for (const Cells& cells : {listed, other}) {
                SCOPED_TRACE(seed);
                learning::Table table;
                QPlayer agent(table, "AI:QLearning", 1, 0.2f, 0.8f);
                analysis::ExploringLearner learner(agent, e);
                learner.exploreAt({board::boardId(listed)});
                StdState position(cells);
                const char own = agent.getAction(&position);
                seedRandom(seed);
                char expected = own;
                if (cells == listed && rndf() < e) {
                    const std::vector<char> free = board::freeCells(cells);
                    expected = free[static_cast<std::size_t>(rndi(2))];
                }
                const std::vector<int> after = nextDraws();
                seedRandom(seed);
                Capture quiet;
                const char move = learner.getAction(&position);
                EXPECT_EQ(move, expected) << "e " << e;
                EXPECT_EQ(nextDraws(), after) << "e " << e;
                if (e == 0 || cells == other) {
                    EXPECT_EQ(move, own);
                } else {
                    (move == own ? kept : explored) = true;
                }
            }
        }
    }
    EXPECT_TRUE(explored);
    EXPECT_TRUE(kept);
}

// The move it explores is learned as the agent's own: the agent's update at the end of the
// game pulls that move's value, not the one the agent would have chosen.
TEST(ExploringLearner, TheAgentLearnsFromTheMovePlayed) {
    learning::Table table;
    QPlayer agent(table, "AI:QLearning", 1, 0.5f, 0.8f);
    analysis::ExploringLearner learner(agent, 1.0f);
    const Cells cells = positions::kQuiet;
    learner.exploreAt({board::boardId(cells)});
    Capture quiet;
    for (unsigned int seed = 0;; ++seed) {
        ASSERT_LT(seed, 100u) << "no seed explored away from the lowest free cell";
        seedRandom(seed);
        StdState position(cells);
        const char move = learner.getAction(&position);
        if (move == 2) continue;  // the agent's own choice among values of 0
        const std::unique_ptr<IState> next(learner.takeAction(&position, move));
        StdState won(positions::kXWins);
        learner.gameEnded(&won);
        const learning::Table::Values values = table.valuesOf(board::boardId(cells), cells);
        for (std::size_t i = 0; i < values.actions.size(); ++i) {
            EXPECT_EQ(values.values[i], values.actions[i] == move ? 50.0f : 0.0f)
                << static_cast<int>(values.actions[i]);
        }
        break;
    }
}

}  // namespace
