#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "board/StdState.h"
#include "players/IPlayer.h"
#include "service/Match.h"

namespace {

using Cells = std::vector<char>;

// An agent of sign 1 that plays the cells it is given in turn, and may be told to throw or to
// answer a taken cell at its next move; it counts what the match asks of it.
class Scripted : public IPlayer {
public:
    explicit Scripted(std::vector<char> moves) : moves(std::move(moves)) {}
    char getAction(IState*) override {
        ++asked;
        if (fail) throw std::runtime_error("the agent failed");
        if (answerTaken >= 0) return static_cast<char>(answerTaken);
        return moves[next];
    }
    IState* takeAction(IState* state, char action) override {
        EXPECT_EQ(action, moves[next]);
        ++next;
        return board::afterMove(state, action, 1);
    }
    void gameEnded(IState* state) override {
        ++ended;
        last = state->getBoard();
    }
    std::string toString() override { return "scripted"; }
    char getSign() override { return 1; }

    std::vector<char> moves;
    std::size_t next = 0;
    int asked = 0, ended = 0, answerTaken = -1;
    bool fail = false;
    Cells last;
};

TEST(Match, TheAgentAnswersEachMoveAndHearsTheEnd) {
    Scripted agent({4, 2, 6});
    std::vector<Cells> seen;
    service::Match match(agent, /*callerFirst=*/false, [&](const Cells& c) { seen.push_back(c); });
    EXPECT_EQ(match.agentMove(), 4);
    EXPECT_TRUE(match.callerToMove());
    EXPECT_EQ(match.play(4), "cell 4 is taken");
    EXPECT_EQ(match.play(9), "there is no cell 9: the cells are 0 to 8");
    EXPECT_EQ(match.play(-1), "there is no cell -1: the cells are 0 to 8");
    EXPECT_EQ(match.cells(), Cells({0, 0, 0, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(match.play(0), "");
    EXPECT_EQ(match.play(1), "");
    EXPECT_EQ(match.agentMove(), 6);  // X holds 2 4 6
    EXPECT_TRUE(match.over());
    EXPECT_FALSE(match.callerToMove());
    EXPECT_EQ(match.winner(), 1);
    EXPECT_EQ(match.play(3), "the game is over");
    EXPECT_EQ(agent.ended, 1);
    EXPECT_EQ(agent.last, match.cells());
    // The watcher saw each board the agent moved on, before it moved.
    EXPECT_EQ(seen, (std::vector<Cells>{
                        Cells(9, 0), {2, 0, 0, 0, 1, 0, 0, 0, 0}, {2, 2, 1, 0, 1, 0, 0, 0, 0}}));
}

TEST(Match, AGameTheCallerEndsIsHeardByTheAgentToo) {
    Scripted agent({3, 4});
    service::Match match(agent, /*callerFirst=*/true);
    for (int cell : {0, 1}) EXPECT_EQ(match.play(cell), "");
    EXPECT_EQ(match.play(2), "");
    EXPECT_TRUE(match.over());
    EXPECT_EQ(match.winner(), 2);
    EXPECT_EQ(match.agentMove(), -1);  // no answer to the winning move
    EXPECT_EQ(agent.ended, 1);
}

TEST(Match, AStepThatFailsLeavesTheMatchAsItWas) {
    Scripted agent({4, 8});
    service::Match match(agent, /*callerFirst=*/true);
    ASSERT_EQ(match.play(0), "");
    const Cells before = match.cells();

    agent.fail = true;
    EXPECT_THROW(match.play(1), std::runtime_error);
    EXPECT_EQ(match.cells(), before);
    EXPECT_EQ(match.agentMove(), 4);
    EXPECT_TRUE(match.callerToMove());

    agent.fail = false;
    agent.answerTaken = 0;
    try {
        match.play(1);
        ADD_FAILURE() << "an answer on a taken cell was played";
    } catch (const service::Match::BadAnswer& bad) {
        EXPECT_EQ(bad.cell, 0);
        EXPECT_EQ(bad.cells, Cells({2, 2, 0, 0, 1, 0, 0, 0, 0}));
    }
    EXPECT_EQ(match.cells(), before);

    // After both failures the match goes on from where it was.
    agent.answerTaken = -1;
    EXPECT_EQ(match.play(1), "");
    EXPECT_EQ(match.cells(), Cells({2, 2, 0, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(agent.ended, 0);
}

}  // namespace
