// The classes in a host that never calls console::init, as this test program's own main does
// not: every line goes through std::cout and std::cerr as it is written, so that the host's
// flush has it all and a capture of standard output sees it.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "base/Console.h"
#include "board/Common.h"
#include "learning/QPlayer.h"
#include "learning/SarsaPlayer.h"
#include "learning/Table.h"
#include "players/Engine.h"

namespace {

// A seeded game of the Q-learning agent against the SARSA agent on a table of its own, played
// twice so that the first game's last moves are learned at the start of the second.
void playGames(unsigned int seed) {
    learning::Table table;
    QPlayer q(table, "AI:QLearning", 1, -1, -1);
    SarsaPlayer s(table, "AI:Sarsa", 2, -1, -1, -1);
    Engine engine(&q, &s);
    seedRandom(seed);
    for (int game = 0; game < 2; ++game) engine.startGame();
}

TEST(Host, WithoutInitTheEnginesAndTheAgentsLinesReachStdCoutAsTheyAreWritten) {
    std::string expected;
    {
        const console::Redirect capture(&expected, nullptr);  // what a file would get
        playGames(5);
    }
    ASSERT_NE(expected.find(" -------  Tocca a: AI:Sarsa -------\n"), std::string::npos);
    ASSERT_NE(expected.find("SarsaPlayer::takeAction(..)\n"), std::string::npos);
    ASSERT_NE(expected.find("\nQ("), std::string::npos);

    testing::internal::CaptureStdout();
    playGames(5);
    std::cout.flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);

    testing::internal::CaptureStderr();
    writeLine(std::cerr, "Parit\xE0: 3");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Parit\xE0: 3\n");
}

}  // namespace
