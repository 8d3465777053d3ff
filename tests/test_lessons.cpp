/*
 * Plays seeded games between a random player and a learning agent, and checks that
 * learning::Lessons collects the same updates, in the same order, as the console output reports.
 * Printed update lines are picked out of the captured text, and each collected update is formatted
 * the same way for comparison. A second test follows which Lessons object receives updates as
 * their lifetimes nest.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/Console.h"
#include "base/Numbers.h"
#include "board/Common.h"
#include "learning/Learning.h"
#include "learning/Lessons.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "learning/Table.h"
#include "players/Engine.h"
#include "players/RandomPlayer.h"

namespace {

// The update lines a run prints, in order.
std::vector<std::string> updateLines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Matches only at position 0, so a line with Q( further in does not count as an update.
        if (line.rfind("Q(", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// A lesson as the update line that tells it.
std::string lineOf(const learning::Update& u) {
    return "Q(" + std::to_string(u.board) + ", " + std::to_string(u.move) +
           ") : " + numbers::formatNumber(u.old) + " --> " + numbers::formatNumber(u.value);
}

TEST(Lessons, EachUpdateIsTheProgramsUpdateLineWithWhatTheRuleComputedItFrom) {
    for (const bool sarsa : {false, true}) {
        SCOPED_TRACE(sarsa ? "SARSA" : "Q-learning");
        learning::Table table;
        std::unique_ptr<IPlayer> learner;
        if (sarsa) {
            // The last two arguments are 0.3 and 0.7 for either agent, which the checks below
            // expect as alfa and gamma.
            learner = std::make_unique<SarsaPlayer>(table, "AI:Sarsa", 1, 0.8f, 0.3f, 0.7f);
        } else {
            learner = std::make_unique<QPlayer>(table, "AI:QLearning", 1, 0.3f, 0.7f);
        }
        RandomPlayer random("RandomPlayer", 2);
        Engine engine(&random, learner.get());
        std::string out;
        std::vector<learning::Update> updates;
        seedRandom(11);
        for (int game = 0; game < 40; ++game) {
            // Each Lessons holds one game, so its updates are copied out before it ends, while out
            // gathers the text of all 40 games.
            const learning::Lessons lessons;
            const console::Redirect captured(&out, nullptr);
            engine.startGame();
            updates.insert(updates.end(), lessons.updates().begin(), lessons.updates().end());
        }
        const std::vector<std::string> printed = updateLines(out);
        ASSERT_EQ(updates.size(), printed.size());
        // Given the 40 finals checked at the end, more than 80 updates means over 40 step updates,
        // so both branches below get real work.
        ASSERT_GT(updates.size(), 80u);
        int finals = 0;
        for (std::size_t i = 0; i < updates.size(); ++i) {
            const learning::Update& u = updates[i];
            EXPECT_EQ(lineOf(u), printed[i]);
            EXPECT_EQ(u.alfa, 0.3f);
            EXPECT_EQ(u.gamma, 0.7f);
            if (u.final) {
                ++finals;
                EXPECT_EQ(u.value, learning::finalUpdate(u.old, u.reward, u.alfa));
            } else {
                EXPECT_EQ(u.reward, 0.0f);
                EXPECT_EQ(u.value, learning::stepUpdate(u.old, u.next, u.gamma, u.alfa));
            }
        }
        EXPECT_EQ(finals, 40);
    }
}

TEST(Lessons, NothingIsKeptWithoutOneAndEachKeepsItsOwn) {
    learning::Table table;
    QPlayer learner(table, "AI:QLearning", 1, 0.3f, 0.8f);
    RandomPlayer random("RandomPlayer", 2);
    Engine engine(&random, &learner);
    const console::Silence quiet;
    seedRandom(3);
    engine.startGame();  // no Lessons: nothing kept anywhere
    const learning::Lessons outer;
    {
        const learning::Lessons inner;
        engine.startGame();
        EXPECT_FALSE(inner.updates().empty());
    }
    // While the inner object lived it took the updates alone; with it gone, the next game goes to
    // the outer one.
    EXPECT_TRUE(outer.updates().empty());
    engine.startGame();
    EXPECT_FALSE(outer.updates().empty());
}

}  // namespace
