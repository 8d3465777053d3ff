/*
 * The player's choices, its printed trace and its learning are checked together, since the trace
 * shows each step of an update. A move is a getAction followed by a takeAction; from the second
 * move on, takeAction chooses once more in the current position and uses that choice's value to
 * correct the previous move, while gameEnded corrects the last move with a reward. Learned values
 * live in the shared AiPlayer::states, so cases set them through recordOf and call clear() before
 * the next. Randomness is fixed by seeding just before the call, because any draw in between would
 * shift the result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "learning/SarsaPlayer.h"
#include "tests/LearningSupport.h"

namespace {

using Cells = std::vector<char>;
using namespace positions;

// X to move, only cell 7 free.
const Cells kOneLeft = {1, 2, 1, 2, 1, 2, 2, 0, 1};

using SarsaPlayerTest = FreshTable;

struct Move {
    char action;
    std::string output;
};

// Both calls happen under one Capture, so the output holds the choice and the learning step in
// order. Keep the same player between calls: the second call updates the move remembered from the
// first.
Move move(SarsaPlayer& player, const Cells& cells) {
    StdState position(cells);
    Capture out;
    const char action = player.getAction(&position);
    std::unique_ptr<IState> next(player.takeAction(&position, action));
    return {action, out.text()};
}

std::string end(SarsaPlayer& player, const Cells& cells) {
    StdState final(cells);
    Capture out;
    player.gameEnded(&final);
    return out.text();
}

// The trace opens with this line at each choice, so a move that also draws a target prints it
// twice.
std::string header(const Cells& cells) {
    return "SarsaPlayer::getAction(" + std::to_string(StdState(cells).getBoardId()) + ")\n";
}

TEST_F(SarsaPlayerTest, GreedyChoiceIsTracedWithTheValues) {
    recordOf(kQuiet)->updateQ(4, 5.0f);
    recordOf(kQuiet)->updateQ(7, 5.0f);
    SarsaPlayer player("AI:Sarsa", 1, 0.8f, 0.3f, 0.8f);
    StdState position(kQuiet);
    // A draw of 0 is below epsilon 0.8, which selects the greedy branch; of the equal values at 4
    // and 7, the first wins.
    seedForNextDraw(0);
    Capture out;
    EXPECT_EQ(player.getAction(&position), 4);
    EXPECT_EQ(out.text(), header(kQuiet) +
                              "Azioni disponibili: Q(2)=0, Q(4)=5, Q(7)=5, \n"
                              "r < epsi --> Azione: 4\n");
}

TEST_F(SarsaPlayerTest, OneOpenCellIsPlayedWithoutADraw) {
    SarsaPlayer player("AI:Sarsa", 1, 0.0f, 0.3f, 0.8f);  // would always explore
    StdState position(kOneLeft);
    seedRandom(9);
    // The next value is read ahead and the seed restored; finding the same value after the move
    // shows that the player drew nothing.
    const int expectedNext = rand15();
    seedRandom(9);
    Capture out;
    EXPECT_EQ(player.getAction(&position), 7);
    EXPECT_EQ(out.text(), header(kOneLeft) + "Azioni disponibili: Q(7)=0, \n");
    EXPECT_EQ(rand15(), expectedNext);
}

TEST_F(SarsaPlayerTest, EpsilonDecidesBetweenGreedyAndExploring) {
    struct Case {
        float epsilon;
        int draw;  // the raw draw that rndf divides by 32767
        bool explores;
    };
    // The player is greedy only when the draw divided by 32767 is strictly below epsilon. At 0.5
    // the border lies between 16383, which gives 0.49998, and 16384, which gives 0.50002.
    const Case cases[] = {
        {1.0f, 32767, true},  // rndf is exactly 1: not below epsilon
        {1.0f, 32766, false},
        {1.5f, 32767, false},  // above 1: never explores
        {0.0f, 0, true},       // 0: always explores, even on a draw of 0
        {-0.5f, 0, true},
        {-1.0f, 24000, false},  // -1 is the default 0.8; 24000 / 32767 = 0.732
        {-1.0f, 27000, true},   // 0.824
        {0.5f, 16383, false},
        {0.5f, 16384, true},
    };
    StdState position(kQuiet);  // all values 0: the greedy move is 2
    for (const Case& c : cases) {
        SarsaPlayer player("AI:Sarsa", 1, c.epsilon, 0.3f, 0.8f);
        seedForNextDraw(c.draw);
        Capture out;
        const char action = player.getAction(&position);
        const std::string text = out.text();
        if (c.explores) {
            // Exploring leaves out the greedy move, so any action other than 2 proves which branch
            // ran. Which of 4 and 7 comes out depends on a later draw and is left open.
            EXPECT_NE(action, 2) << c.epsilon << " " << c.draw;
            EXPECT_NE(text.find("r > epsi --> Azione: " + std::to_string(action) + "\n"),
                      std::string::npos)
                << text;
        } else {
            EXPECT_EQ(action, 2) << c.epsilon << " " << c.draw;
            EXPECT_NE(text.find("r < epsi --> Azione: 2\n"), std::string::npos) << text;
        }
    }
}

TEST_F(SarsaPlayerTest, ExploringPicksAmongTheOthersWithTheSecondDraw) {
    recordOf(kQuiet)->updateQ(4, 5.0f);  // greedy: 4; others: 2 and 7
    SarsaPlayer player("AI:Sarsa", 1, 0.0f, 0.3f, 0.8f);
    StdState position(kQuiet);
    std::set<int> seen;
    for (unsigned int seed = 0; seed < 200; ++seed) {
        seedRandom(seed);
        // The first draw goes to the epsilon test, so the choice among the other moves depends on
        // the second.
        rand15();
        const int second = rand15();
        seedRandom(seed);
        Capture out;
        const int action = player.getAction(&position);
        // The second draw is scaled to index 0 or 1 of the cells 2 and 7: 16383 gives 0.99997 and
        // picks 2, 16384 gives 1.00003 and picks 7. The largest draw would give index 2, past the
        // end, so it too must pick 7.
        EXPECT_EQ(action, second == 32767 ? 7 : (second / 32767.0 * 2 < 1 ? 2 : 7));
        seen.insert(action);
    }
    EXPECT_EQ(seen, (std::set<int>{2, 7}));
}

TEST_F(SarsaPlayerTest, FirstMoveOfANewPlayerPrintsOnlyItsTrace) {
    SarsaPlayer player("AI:Sarsa", 1, 0.8f, 0.3f, 0.8f);
    seedForNextDraw(0);
    const Move m = move(player, kQuiet);
    // No Q line follows the takeAction line, as there is no earlier move to correct.
    EXPECT_EQ(m.output, header(kQuiet) +
                            "Azioni disponibili: Q(2)=0, Q(4)=0, Q(7)=0, \n"
                            "r < epsi --> Azione: 2\n"
                            "SarsaPlayer::takeAction(..)\n");
    // Choosing still adds a record for the position, with all its values at 0.
    EXPECT_EQ(AiPlayer::states.size(), 1u);
    EXPECT_EQ(recordOf(kQuiet)->getQ(), std::vector<float>(3, 0.0f));
}

// Seeds the generator so that its next two draws fall on either side of epsilon 0.8 as asked.
void seedForTwoDraws(bool firstGreedy, bool secondGreedy) {
    // The search has no upper limit and ends only at a seed that fits. Its 0.8f must stay equal to
    // the epsilon of the player under test, or the draws would fall on other sides than asked.
    for (unsigned int seed = 0;; ++seed) {
        seedRandom(seed);
        const bool a = rndf() < 0.8f;
        const bool b = rndf() < 0.8f;
        if (a == firstGreedy && b == secondGreedy) {
            // The trial used up both draws, so the seed is set again for the player to receive
            // them.
            seedRandom(seed);
            return;
        }
    }
}

TEST_F(SarsaPlayerTest, LaterMoveTracesTheTargetDrawAndTheUpdate) {
    // Cell 4 would complete X's diagonal 2 4 6, yet the test expects 7 to be played: the greedy
    // choice goes by the larger value.
    const Cells next = {1, 2, 1, 2, 0, 1, 1, 0, 2};  // free 4 and 7
    struct Case {
        bool greedyTarget;
        const char* choice;  // the target draw's line
        const char* value;   // the updated value of (kQuiet, 2)
    };
    // The update is old + 0.3 * (0.8 * target - old). From 0, a target of 10 gives 0.3 * 8 = 2.4,
    // and a target of 0 leaves 0.
    const Case cases[] = {
        {true, "r < epsi --> Azione: 7\n", "2.4"},  // target 7 at 10
        {false, "r > epsi --> Azione: 4\n", "0"},   // target 4 at 0
    };
    for (const Case& c : cases) {
        clear();
        recordOf(next)->updateQ(7, 10.0f);
        SarsaPlayer player("AI:Sarsa", 1, 0.8f, 0.3f, 0.8f);
        seedForNextDraw(0);
        move(player, kQuiet);  // plays 2
        // The first draw picks the move to play and is greedy in both cases; the second picks only
        // the target of the update.
        seedForTwoDraws(true, c.greedyTarget);
        const Move m = move(player, next);
        // The target draw never replaces the move already chosen, even when it lands on cell 4.
        EXPECT_EQ(m.action, 7);
        const std::string list = "Azioni disponibili: Q(4)=0, Q(7)=10, \n";
        EXPECT_EQ(m.output, header(next) + list + "r < epsi --> Azione: 7\n" +
                                "SarsaPlayer::takeAction(..)\n" + header(next) + list + c.choice +
                                "Q(" + id(kQuiet) + ", 2) : 0 --> " + c.value + "\n");
    }
}

TEST_F(SarsaPlayerTest, FinalRewardsAndTheNextGamesFirstMove) {
    struct Case {
        Cells final;
        const char* line;
        float value;
    };
    const Case cases[] = {
        {kXWins, " : 0 --> 30", 30.0f},
        {kDraw, " : 0 --> -15", -15.0f},
        {kOWins, " : 0 --> -30", -30.0f},
    };
    for (const Case& c : cases) {
        clear();
        // Each -1 asks for a default: epsilon 0.8, learning rate 0.3 and discount 0.8. The
        // expected lines show this, since a step of 30 from 0 at rate 0.3 means a reward of 100.
        SarsaPlayer player("AI:Sarsa", 1, -1, -1, -1);
        seedForNextDraw(0);
        move(player, kQuiet);  // plays 2
        EXPECT_EQ(end(player, c.final),
                  "SarsaPlayer::gameEnded()\nQ(" + id(kQuiet) + ", 2)" + c.line + "\n");
        EXPECT_FLOAT_EQ(recordOf(kQuiet)->getQ(2), c.value);

        // The next game's first move pulls that value towards 0.8 x 0 once more.
        seedForNextDraw(0);
        // The player still remembers its last move after gameEnded, so this move corrects that
        // value again. Only cell 7 is open and its value is 0, so the target is 0.
        const Move first = move(player, kOneLeft);
        const std::string expected = header(kOneLeft) + "Azioni disponibili: Q(7)=0, \n" +
                                     "SarsaPlayer::takeAction(..)\n" + header(kOneLeft) +
                                     "Azioni disponibili: Q(7)=0, \nQ(" + id(kQuiet) + ", 2) : ";
        // Only the text up to the numbers is compared; the new value is checked as a float below.
        EXPECT_EQ(first.output.substr(0, expected.size()), expected);
        // With a target of 0, the value v becomes v + 0.3 * (0 - v), or 0.7 * v: 30 falls to 21
        // and -15 rises to -10.5.
        EXPECT_FLOAT_EQ(recordOf(kQuiet)->getQ(2), c.value * 0.7f);
    }
}

}  // namespace
