#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "learning/QPlayer.h"
#include "tests/LearningSupport.h"

namespace {

using Cells = std::vector<char>;
using namespace positions;

// Another position with X to move: only cell 2 is free.
const Cells kLater = {1, 2, 0, 2, 2, 1, 1, 1, 2};

using QPlayerTest = FreshTable;

// A learned value to set before a case: the move and its value.
struct Value {
    char action;
    float q;
};

// Plays one move of `player` on `cells`, as the engine does, and returns what it printed.
std::string move(QPlayer& player, const Cells& cells) {
    StdState position(cells);
    Capture out;
    const char action = player.getAction(&position);
    std::unique_ptr<IState> next(player.takeAction(&position, action));
    return out.text();
}

std::string end(QPlayer& player, const Cells& cells) {
    StdState final(cells);
    Capture out;
    player.gameEnded(&final);
    return out.text();
}

TEST_F(QPlayerTest, GreedyChoiceTakesAnImmediateWinElseTheFirstLargestValue) {
    struct Case {
        const char* what;
        Cells cells;
        std::vector<Value> values;  // set in this order on a fresh table
        char chosen;
    };
    const Case cases[] = {
        {"all values 0: the lowest free cell", kQuiet, {}, 2},
        {"equal maxima: the first of them", kQuiet, {{4, 5.0f}, {7, 5.0f}}, 4},
        {"a larger value beyond them", kQuiet, {{4, 5.0f}, {7, 5.0f}, {2, -1.0f}, {7, 5.5f}}, 7},
        // X on 0, 1, 3 wins on 2 (top row) and on 6 (left column); 8 has the highest value.
        {"a win beats any value, and the first win is taken",
         {1, 1, 0, 1, 2, 2, 0, 2, 0},
         {{6, 5.0f}, {8, 10.0f}},
         2},
        // O threatens the middle row on 5; X cannot win at once and values 1 highest.
        {"a threat is left open when the values say so",
         {1, 0, 0, 2, 2, 0, 0, 1, 0},
         {{1, 10.0f}},
         1},
    };
    for (const Case& c : cases) {
        clear();
        for (const Value& v : c.values) recordOf(c.cells)->updateQ(v.action, v.q);
        QPlayer player("AI:Q-Learning", 1, 0.3f, 0.8f);
        StdState position(c.cells);
        EXPECT_EQ(player.getAction(&position), c.chosen) << c.what;
    }
}

TEST_F(QPlayerTest, ChoosingAddsOneRecordAndChangesNothing) {
    QPlayer player("AI:Q-Learning", 1, 0.3f, 0.8f);
    StdState position(kQuiet);
    Capture out;
    player.getAction(&position);
    player.getAction(&position);
    EXPECT_EQ(AiPlayer::states.size(), 1u);
    EXPECT_EQ(AiPlayer::states.begin()->second->getQ(), std::vector<float>(3, 0.0f));
    EXPECT_EQ(out.text(), "");
}

TEST_F(QPlayerTest, FirstMoveOfANewPlayerLearnsNothing) {
    QPlayer player("AI:Q-Learning", 1, 0.3f, 0.8f);
    EXPECT_EQ(move(player, kQuiet), "");
    EXPECT_EQ(AiPlayer::states.size(), 1u);
    EXPECT_EQ(recordOf(kQuiet)->getQ(), std::vector<float>(3, 0.0f));
}

TEST_F(QPlayerTest, FinalRewardsMoveTheLastValue) {
    struct Case {
        Cells final;
        const char* first;   // line after one game from 0
        const char* second;  // line after a second game with the same last move
    };
    const Case cases[] = {
        {kXWins, " : 0 --> 30", " : 30 --> 51"},
        {kDraw, " : 0 --> -15", " : -15 --> -25.5"},
        {kOWins, " : 0 --> -30", " : -30 --> -51"},
    };
    for (const Case& c : cases) {
        clear();
        QPlayer player("AI:Q-Learning", 1, 0.3f, 0.8f);
        move(player, kQuiet);  // plays 2
        EXPECT_EQ(end(player, c.final), "Q(" + id(kQuiet) + ", 2)" + c.first + "\n");
        EXPECT_EQ(end(player, c.final), "Q(" + id(kQuiet) + ", 2)" + c.second + "\n");
    }
}

TEST_F(QPlayerTest, StepUpdateBootstrapsFromTheGreedyChoiceInTheNextPosition) {
    struct Case {
        const char* what;
        Cells next;
        std::vector<Value> values;  // of `next`
        float target;               // the value of the move chosen in `next`
        const char* line;
    };
    const Case cases[] = {
        {"the largest value", kLater, {{2, 30.0f}}, 30.0f, " : 0 --> 7.2"},
        // In the next position X wins on 2; cell 8 carries the larger value.
        {"the winning move, not the largest value",
         {1, 1, 0, 2, 2, 1, 2, 0, 0},
         {{2, 10.0f}, {8, 50.0f}},
         10.0f,
         " : 0 --> 2.4"},
    };
    for (const Case& c : cases) {
        clear();
        for (const Value& v : c.values) recordOf(c.next)->updateQ(v.action, v.q);
        QPlayer player("AI:Q-Learning", 1, 0.3f, 0.8f);
        move(player, kQuiet);  // plays 2
        EXPECT_EQ(move(player, c.next), "Q(" + id(kQuiet) + ", 2)" + c.line + "\n") << c.what;
        EXPECT_EQ(recordOf(kQuiet)->getQ(2),
                  static_cast<float>(((static_cast<double>(c.target) * 0.8f) - 0) * 0.3f + 0))
            << c.what;
        for (const Value& v : c.values) EXPECT_EQ(recordOf(c.next)->getQ(v.action), v.q) << c.what;
    }
}

TEST_F(QPlayerTest, LastMoveOfAGameIsUpdatedAgainAtTheNextGamesFirstMove) {
    QPlayer player("AI:Q-Learning", 1, 0.3f, 0.8f);
    move(player, kQuiet);
    end(player, kXWins);  // (kQuiet, 2) is now 30
    // The new game's first position: all values 0, so the target is 0.
    EXPECT_EQ(move(player, Cells(9, 0)), "Q(" + id(kQuiet) + ", 2) : 30 --> 21\n");
}

TEST_F(QPlayerTest, ParametersTakeTheirDefaultsFromMinusOne) {
    struct Case {
        float alfa, delta;
        const char* win;   // final update from 0 after a win
        const char* step;  // step update from 0 towards next = 30
    };
    const Case cases[] = {
        {-1, -1, "0 --> 30", "0 --> 7.2"},
        {0.5f, -1, "0 --> 50", "0 --> 12"},
        {-1, 0.5f, "0 --> 30", "0 --> 4.5"},
        {0, 0.8f, "0 --> 0", "0 --> 0"},
    };
    for (const Case& c : cases) {
        clear();
        QPlayer player("AI:Q-Learning", 1, c.alfa, c.delta);
        recordOf(kLater)->updateQ(2, 30.0f);
        move(player, kQuiet);
        EXPECT_EQ(move(player, kLater), "Q(" + id(kQuiet) + ", 2) : " + c.step + "\n");
        clear();
        QPlayer fresh("AI:Q-Learning", 1, c.alfa, c.delta);
        move(fresh, kQuiet);
        EXPECT_EQ(end(fresh, kXWins), "Q(" + id(kQuiet) + ", 2) : " + c.win + "\n");
    }
}

using QPlayerDeathTest = FreshTable;

TEST_F(QPlayerDeathTest, AskedToMoveWhereItsRecordHasNoMoveItStopsNamingTheBoard) {
    // Only a damaged table could hold such a record; the reader refuses one, so meeting it
    // here is a fault of the program, not of the user.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    StdState position(kQuiet);
    AiPlayer::states[position.getBoardId()] = new AiState(position.getBoardId(), {}, {}, -1);
    QPlayer player("AI:Q-Learning", 1, 0.3f, 0.8f);
    EXPECT_DEATH(player.getAction(&position),
                 "controllo fallito in learning/QPlayer\\.cpp:[0-9]+: !actions\\.empty\\(\\) "
                 "\\(valori: board id " +
                     id(kQuiet) + "\\)");
}

}  // namespace
