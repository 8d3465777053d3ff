/*
 * Checks how positions::read turns a text into a position: a board id, a list of moves or a
 * picture of three rows. Accepted texts must yield the expected cells, id and side to move, with
 * an empty string returned; refused ones must return a single line that gives the reason. The
 * expected boards are written as pictures and converted by a small helper, so the tables stay
 * readable. The last test covers the text that lists the lines a sign holds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/StdState.h"
#include "service/Positions.h"

namespace {

using positions::Position;
using positions::ToMove;

// "XO./.../..." as cells, the picture's own rows.
std::vector<char> cellsOf(const std::string& rows) {
    std::vector<char> cells;
    for (char c : rows) {
        // X becomes 1, O becomes 2 and anything else an empty cell; only capitals count, so
        // expected pictures are written in upper case.
        if (c != '/') cells.push_back(c == 'X' ? 1 : c == 'O' ? 2 : 0);
    }
    return cells;
}

TEST(Positions, EachNotationNamesTheCellsAndWhoMovesNext) {
    struct Case {
        const char* text;
        const char* cells;
        ToMove next;
    };
    // An id is read in base 3 with cell 0 as the lowest digit: 15784 = 1 + 2*3 + 1*9 + 2*27 + 2*81
    // + 1*243 + 0 + 1*2187 + 2*6561, which gives XOX/OOX/.XO. With equal marks, an id or a picture
    // leaves the side to move as Either, since the opener is unknown, while a move list shows who
    // opened: O0 X8 gives O. Nobody covers a finished game as well as a board that no game
    // reaches.
    const Case cases[] = {
        // Board ids, as show and export print them: any board the data file may hold.
        {"0", ".../.../...", ToMove::Either},
        {"15784", "XOX/OOX/.XO", ToMove::Either},
        {"0002", "O../.../...", ToMove::X},        // leading zeros are digits too
        {"19682", "OOO/OOO/OOO", ToMove::Nobody},  // no game reaches it
        // Move lists, as eval prints a losing line: either sign opens.
        {"X4", ".../.X./...", ToMove::O},
        {"O0 X8", "O../.../..X", ToMove::O},
        {"x2o0X1", "OXX/.../...", ToMove::O},  // run together, either case
        {"  X2 \t O0 ", "O.X/.../...", ToMove::X},
        {"X0 O3 X1 O4 X2", "XXX/OO./...", ToMove::Nobody},
        {"X0 O1 X2 O4 X3 O5 X7 O6 X8", "XOX/XOO/OXX", ToMove::Nobody},  // a draw
        // Pictures, as --blunders prints them.
        {"O.X/.../...", "O.X/.../...", ToMove::Either},
        {"x../.o./..x", "X../.O./..X", ToMove::O},
        {"XXX/OO./O..", "XXX/OO./O..", ToMove::Nobody},  // O opened; X's line ended it
        {"XXX/XOO/XOO", "XXX/XOO/XOO", ToMove::Nobody},  // the last X made two lines
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Position p;
        EXPECT_EQ(positions::read(c.text, p), "");
        EXPECT_EQ(p.cells, cellsOf(c.cells));
        // The id is computed from the expected cells, not from the text, so 0002 must come out as
        // 2 and every notation must agree on the numbering.
        EXPECT_EQ(p.id, board::boardId(cellsOf(c.cells)));
        EXPECT_EQ(p.toMove, c.next);
        // Its picture is the one that names it.
        EXPECT_EQ(board::compactPicture(p.cells), c.cells);
    }
}

TEST(Positions, EachRefusalSaysWhyInOneLineQuotingTheText) {
    // Each reason is a fragment looked for anywhere in the message, so some rows give only its
    // distinctive part. 19683 is 3 to the 9th, one past the largest id. Leading blanks are refused
    // before an id, though a move list accepts them. In a picture the counts may differ by one at
    // most, and the side that holds a line must have moved last: XXX/OO./OO. has three X and four
    // O, so O played after X's line.
    const std::pair<const char*, const char*> cases[] = {
        {"19683", "'19683' is not a board id (0 to 19682)"},
        {"1234567890", "'1234567890' is not a board id (0 to 19682)"},
        {"", "'' is not a position: give a board id"},
        {" 5", "' 5' is not a position"},
        {"-1", "'-1' is not a position"},
        {"+5", "'+5' is not a position"},
        {"0x10", "'0x10' is not a position"},
        {"4.5", "'4.5' is not a position"},
        {"frob", "'frob' is not a position"},
        {"X9", "'X9' is not a move list: 'X9' is no move (X or O, then a cell 0 to 8)"},
        {"X", "'X' is not a move list: 'X' is no move"},
        {"X4 Q1", "'X4 Q1' is not a move list: 'Q1' is no move"},
        {"X44", "'X44' is not a move list: 'X44' is no move"},
        {"X4 X1", "'X4 X1' is not a game: X cannot move twice in a row (X1 follows X4)"},
        {"X4 O4", "'X4 O4' is not a game: O4 cannot be played, cell 4 is taken by X4"},
        {"X4 O0 x1 o4", "'X4 O0 x1 o4' is not a game: o4 cannot be played, cell 4 is taken by X4"},
        {"X4X4",
         "'X4X4' is not a game: X cannot move twice in a row (X4 follows X4), and cell 4 is "
         "taken by X4"},
        {"X0 O3 X1 O4 X2 O5",
         "'X0 O3 X1 O4 X2 O5' is not a game: it is over before O5, "
         "X holding 0 1 2"},
        {"X0 O1 X2 O4 X3 O5 X7 O6 X8 O0", "is not a game: it is over before O0, the board full"},
        {"O.X/../...", "'O.X/../...' is not a picture: three rows of three of X, O and ."},
        {"O.X/.../.../", "is not a picture"},
        {"O.X.../...", "is not a picture"},
        {"Q../.../...", "is not a picture"},
        {"XXX/X../O..",
         "no game reaches 'XXX/X../O..': X has 4 marks and O 1, but they take "
         "turns"},
        {"XXX/OOO/...", "no game reaches 'XXX/OOO/...': X and O both hold a line"},
        {"XXX/OO./OO.", "no game reaches 'XXX/OO./OO.': X holds a line, but O moved after it"},
        {"OOO/XX./XX.", "no game reaches 'OOO/XX./XX.': O holds a line, but X moved after it"},
        {"X\x1b[2J", "'X\\x1b[2J' is not a move list"},  // no text drives the terminal
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text);
        Position p;
        const std::string said = positions::read(text, p);
        EXPECT_NE(said.find(reason), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos);
    }
}

TEST(Positions, TheLinesASignHolds) {
    EXPECT_EQ(positions::linesText(cellsOf("XXX/OO./..."), 1), "0 1 2");
    EXPECT_EQ(positions::linesText(cellsOf("XXX/OO./..."), 2), "");
    // The X in cell 0 belongs to both lines; the row is listed before the column, joined by "and".
    EXPECT_EQ(positions::linesText(cellsOf("XXX/XOO/XOO"), 1), "0 1 2 and 0 3 6");
    EXPECT_EQ(positions::linesText(cellsOf("O.X/.OX/X.O"), 2), "0 4 8");
}

}  // namespace
