#pragma once
// A position as a person names it to trisolo-tools, in each notation the tools print, so that
// what one command prints another takes as it is:
//   a board id        15784          as show and export print it: any id from 0 to 19682,
//                                    as the data file may hold any of them;
//   a move list       X2 O0 X1       as eval prints a losing line: from the empty board, each
//                                    move a sign and a cell 0 to 8, either sign opening; the
//                                    moves apart (blanks) or run together (X2O0X1);
//   a picture         O.X/.../...    as --blunders prints one: rows from the top, . a free
//                                    cell; only what some game reaches.
// X and O may be written in either case.

#include <array>
#include <string>
#include <vector>

namespace positions {

// Who moves next. A move list says; a board with a mark more of one sign says too; with as
// many of each, either may (either sign may open a game). Nobody when the game is over, or
// when the board is one no game reaches (only a board id can name one).
enum class ToMove { X, O, Either, Nobody };

struct Position {
    std::vector<char> cells;  // 0 free, 1 X, 2 O
    unsigned int id = 0;
    ToMove toMove = ToMove::Nobody;
};

// Reads `text` into `position`. Returns the empty string when it names a position, else why
// not, in one line that quotes the text: an id out of range, a move that is no move, a move
// out of turn, on a taken cell or after the game ended, a picture of the wrong shape or one
// that no game reaches.
std::string read(const std::string& text, Position& position);

// Why no game reaches `cells` (one sign more than a mark ahead, both holding a line, or the
// other sign moving after a line was made); the empty string when some game does.
std::string unreachable(const std::vector<char>& cells);

// Who moves next on `cells`, as a board id or a picture tells it.
ToMove toMove(const std::vector<char>& cells);

// The lines `sign` holds on `cells` (board::linesHeld) as text: "0 4 8", or "0 1 2 and 0 3 6"
// when the last move made two.
std::string linesText(const std::vector<char>& cells, char sign);

}  // namespace positions
