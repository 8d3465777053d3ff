/*
 * Each test sets up a nine-cell board, asks a player for a move, and checks both the answer and
 * what was printed or drawn on the way. The human player's typed text comes from a FeedInput and
 * its output goes to a Capture, so a whole dialogue can be compared as one string. The random
 * player is checked by seeding the shared generator, reading the draws ahead, then seeding again
 * so that the player meets the same draws. Applying a move is tested apart from choosing one, and
 * calls that must stop the program run as death tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/StdState.h"
#include "players/HumanPlayer.h"
#include "players/RandomPlayer.h"
#include "tests/TestSupport.h"

namespace {

using Cells = std::vector<char>;

const std::string kPrompt = "Selezionare la mossa da fare tra le seguenti: ";
// The accented letter is the single byte E8, so a two-byte UTF-8 letter in the output would not
// match. The space after it ends the hex escape, which would otherwise take in further hex digits.
const std::string kReject = "La mossa inserita non \xE8 tra quelle possibili!\n";

struct HumanCase {
    const char* what;
    Cells board;
    std::string input;
    int move;     // -1: input ends before a move
    int rejects;  // rejection lines printed
};

TEST(HumanPlayer, ReadsUntilAFreeCellIsNamed) {
    const Cells oneFree = {1, 2, 1, 2, 1, 2, 2, 0, 1};  // only cell 7 is free
    const Cells empty(9, 0);
    // A refused number costs only itself, so "3 7" is refused once and then gives 7 from the same
    // line. Text that is no number costs the rest of its line: in "abc 5" the 5 is never
    // considered.
    const HumanCase cases[] = {
        {"a free cell", empty, "4\n", 4, 0},
        {"leading blank lines", empty, "\n\n  8\n", 8, 0},
        {"occupied, then free", oneFree, "0\n7\n", 7, 1},
        {"two numbers on one line", oneFree, "3 7\n", 7, 1},
        {"negative and too large", empty, "-1\n9\n0\n", 0, 2},
        {"garbage drops its line", empty, "abc 5\n6\n", 6, 1},
        {"a number with a tail is no number", oneFree, "7x 7\n7\n", 7, 1},
        {"hexadecimal is no number", empty, "0x4\n5\n", 5, 1},
        {"a fraction is no number", empty, "4.5 3\n2\n", 2, 1},
        {"a sign is part of the number", empty, "+4\n", 4, 0},
        {"beyond 32 bits", empty, "99999999999 3\n2\n", 2, 1},
        {"end of input at once", empty, "", -1, 0},
        {"end of input after a refusal", oneFree, "0", -1, 1},
        {"end of input after garbage", empty, "zz\n", -1, 1},
    };
    for (const HumanCase& c : cases) {
        HumanPlayer person("Umano", 2);
        StdState state(c.board);
        FeedInput in(c.input);
        Capture out;
        // The prompt is expected once, however many refusals follow. For "0\n7\n" with only cell 7
        // free, that is the prompt, "7 " with a line end, then one rejection line.
        std::string expected = kPrompt;
        // The cells are chars holding small numbers; to_string promotes them to int, where
        // appending the char itself would add a control character.
        for (char a : state.getActionsAvailable()) expected += std::to_string(a) + " ";
        expected += "\n";
        for (int i = 0; i < c.rejects; ++i) expected += kReject;
        if (c.move < 0) {
            EXPECT_THROW(person.getAction(&state), InputEnded) << c.what;
        } else {
            EXPECT_EQ(person.getAction(&state), c.move) << c.what;
        }
        // This also runs after InputEnded was thrown, so the prompt and the refusals must have
        // been printed before the input ran out.
        EXPECT_EQ(out.text(), expected) << c.what;
    }
}

TEST(HumanPlayer, PromptListsTheFreeCellsInOrder) {
    HumanPlayer person("Umano", 2);
    StdState state(Cells(9, 0));
    FeedInput in("0\n");
    Capture out;
    person.getAction(&state);
    EXPECT_EQ(out.text(), kPrompt + "0 1 2 3 4 5 6 7 8 \n");
}

TEST(FixedPlayers, TakeActionBuildsANewStateAndLeavesTheOldOne) {
    HumanPlayer person("Umano", 2);
    RandomPlayer random("RandomPlayer", 1);
    StdState state({1, 0, 0, 0, 0, 0, 0, 0, 0});
    // The caller owns the state that takeAction returns, hence the unique_ptr.
    std::unique_ptr<IState> a(person.takeAction(&state, 4));
    std::unique_ptr<IState> b(random.takeAction(&state, 8));
    EXPECT_EQ(state.getBoard(), (Cells{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(a->getBoard(), (Cells{1, 0, 0, 0, 2, 0, 0, 0, 0}));
    // Cell 4 is empty here because both moves start from the same untouched state, not from each
    // other's result.
    EXPECT_EQ(b->getBoard(), (Cells{1, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(person.toString(), "Umano");
    EXPECT_EQ(person.getSign(), 2);
    EXPECT_EQ(random.getSign(), 1);
}

TEST(RandomPlayer, DrawsOncePerMoveOverEveryFreeCell) {
    RandomPlayer random("RandomPlayer", 1);
    // With one free cell the scaled draw must land on index 0 whatever the seed, even at the
    // largest draw.
    StdState single({1, 2, 1, 2, 1, 2, 2, 0, 1});
    for (unsigned int seed = 0; seed < 50; ++seed) {
        seedRandom(seed);
        EXPECT_EQ(random.getAction(&single), 7);
    }

    StdState board({1, 0, 0, 2, 0, 0, 0, 0, 2});  // six free cells: 1, 2, 4, 5, 6, 7
    std::set<int> seen;
    for (unsigned int seed = 0; seed < 400; ++seed) {
        seedRandom(seed);
        const int r = rand15();
        seedRandom(seed);
        const int move = random.getAction(&board);
        const Cells free = board.getActionsAvailable();
        // The draw is scaled to an index from 0 to 5: 16384 gives 3.0001, so index 3, which is
        // cell 5. The largest draw, 32767, would give 6, one past the end, and is brought back to
        // 5.
        EXPECT_EQ(move, free[r == 32767 ? 5 : static_cast<int>(r / 32767.0 * 6)]);
        seen.insert(move);
        // Exactly one draw: the next value is the second of the stream.
        seedRandom(seed);
        rand15();
        const int second = rand15();
        seedRandom(seed);
        random.getAction(&board);
        // Had the player drawn twice, this would read the third value of the stream; had it not
        // drawn, the first.
        EXPECT_EQ(rand15(), second);
    }
    EXPECT_EQ(seen, (std::set<int>{1, 2, 4, 5, 6, 7}));
}

}  // namespace

TEST(FixedPlayersDeathTest, ImpossibleMovesStopWithTheSourceAndTheValues) {
    // A board write outside the cells, or a pick from no free cell, is a fault of the program;
    // the check names the place relative to the project (no build machine's folder) and stops.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // In the threadsafe style the child process runs this test again from its start, so the player
    // and both boards are built there too.
    RandomPlayer random("RandomPlayer", 1);
    StdState open(Cells(9, 0));
    StdState full({1, 2, 1, 1, 2, 2, 2, 1, 1});
    // The pattern leaves the line number open, so edits to the checked source do not break the
    // test.
    EXPECT_DEATH(random.takeAction(&open, 12),
                 "^trisolo: controllo fallito in board/StdState\\.cpp:[0-9]+: .*action.*"
                 "\\(valori: action 12 cells 9\\)");
    EXPECT_DEATH(random.getAction(&full),
                 "^trisolo: controllo fallito in players/RandomPlayer\\.cpp:[0-9]+: "
                 "count > 0 \\(valori: board id [0-9]+\\)");
}
