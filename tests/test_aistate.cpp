/*
 * Checks the record that keeps a learned value beside each move of a board: built from cells or
 * from a stored id with its lists, changed one move at a time, and drawn as text. The tests make
 * their own records and read them back through the getters or the drawing, with StdState as the
 * reference for ids. They share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "board/AiState.h"
#include "board/StdState.h"

namespace {

using Cells = std::vector<char>;
using Values = std::vector<float>;

TEST(AiState, BuiltFromABoardListsTheEmptyCellsAtZero) {
    struct Case {
        Cells board;
        Cells actions;
        int winner;
    };
    // A winner of -1 means the game is still open and 0 a draw, while StdState::getWinner answers
    // 0 for both.
    const Case cases[] = {
        {Cells(9, 0), {0, 1, 2, 3, 4, 5, 6, 7, 8}, -1},
        {{1, 2, 1, 1, 2, 2, 2, 1, 1}, {}, 0},            // full, no line: a draw
        {{2, 2, 2, 1, 1, 0, 0, 0, 1}, {5, 6, 7}, 2},     // won, cells still empty
        {{1, 0, 0, 2, 1, 0, 2, 0, 1}, {1, 2, 5, 7}, 1},  // diagonal
        {{1, 1, 1, 2, 2, 2, 0, 0, 0}, {6, 7, 8}, 2},     // both lines: sign 2 first
        {{1, 2, 0, 0, 0, 0, 0, 0, 0}, {2, 3, 4, 5, 6, 7, 8}, -1},
    };
    for (const Case& c : cases) {
        AiState record(c.board);
        EXPECT_EQ(record.getBoard(), c.board);
        EXPECT_EQ(record.getBoardId(), StdState(c.board).getBoardId());
        EXPECT_EQ(record.getActionsAvailable(), c.actions);
        EXPECT_EQ(record.getQ(), Values(c.actions.size(), 0.0f));
        EXPECT_EQ(record.getWinner(), c.winner);
        EXPECT_EQ(record.isTerminal(), c.winner != -1);
    }
}

TEST(AiState, UpdateReplacesTheValueOfItsMoveOnly) {
    AiState record(Cells(9, 0));
    record.updateQ(4, 7.2f);
    record.updateQ(4, 30.0f);  // replaces, does not add
    record.updateQ(9, 5.0f);   // not a move of this record: nothing changes
    EXPECT_EQ(record.getQ(4), 30.0f);
    // Reading a move the record does not list gives 0, the same as a listed move still at its
    // start value.
    EXPECT_EQ(record.getQ(9), 0.0f);
    EXPECT_EQ(record.getQ(-1), 0.0f);
    Values expected(9, 0.0f);
    expected[4] = 30.0f;
    EXPECT_EQ(record.getQ(), expected);

    // A list holding a move twice: read the first, write both.
    AiState twice(0, {3, 5, 3}, {1.0f, 2.0f, 4.0f}, -1);
    EXPECT_EQ(twice.getQ(3), 1.0f);
    twice.updateQ(3, 9.0f);
    EXPECT_EQ(twice.getQ(), (Values{9.0f, 2.0f, 9.0f}));
}

TEST(AiState, RebuildingFromAnIdGivesTheBoardBackAndKeepsTheStoredLists) {
    // 19683 is 3^9, one id for each filling of nine cells with 0, 1 or 2.
    for (unsigned int id = 0; id < 19683; ++id) {
        AiState record(id, {}, {}, 0);
        ASSERT_EQ(StdState(record.getBoard()).getBoardId(), id);
    }
    // The stored lists are kept as given, even where they do not match the board.
    AiState stored(15784, {6, 0}, {7.2f, -1.0f}, -1);
    // Cell 0 is the lowest base 3 digit: 1 + 6 + 9 + 54 + 162 + 243 + 0 + 2187 + 13122 = 15784.
    // Cell 6 is the only free one, yet the stored list also names cell 0.
    EXPECT_EQ(stored.getBoard(), (Cells{1, 2, 1, 2, 2, 1, 0, 1, 2}));
    EXPECT_EQ(stored.getActionsAvailable(), (Cells{6, 0}));
    EXPECT_EQ(stored.getQ(), (Values{7.2f, -1.0f}));
    EXPECT_FALSE(stored.isTerminal());
    EXPECT_EQ(stored.getWinner(), -1);
    EXPECT_TRUE(stored.doesSignWin(2) == false && stored.doesSignWin(1) == false);
}

TEST(AiState, DrawingEndsWithTheValueLine) {
    AiState record({1, 0, 2, 0, 0, 2, 1, 1, 2});
    record.updateQ(1, 0.5f);
    record.updateQ(3, -0.25f);
    record.updateQ(4, static_cast<float>(1 / 32767.0));
    EXPECT_EQ(record.toString(),
              "X| |O\n-----\n | |O\n-----\nX|X|O\n"
              "Q(1)=0.5, Q(3)=-0.25, Q(4)=3.05185e-05, \n");
    // With no free cell the value line is empty, but its newline is still written.
    AiState full({1, 2, 1, 1, 2, 2, 2, 1, 1});
    EXPECT_EQ(full.toString(), "X|O|X\n-----\nX|O|O\n-----\nO|X|X\n\n");
}

}  // namespace
