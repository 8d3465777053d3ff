#pragma once
// A position as the module shows it: the nine cells, 0 to 8 row by row, and who is to move. A
// value: every move makes a new one. X opens unless a move list says O did (either sign may
// open in this game), so where both signs have as many marks X is to move unless told
// otherwise; nobody is to move once the game is over or on a board no game reaches.

#include <pybind11/pybind11.h>

#include <array>
#include <string>
#include <vector>

namespace python {

constexpr char kNobody = 0, kX = 1, kO = 2;

struct Position {
    std::array<char, 9> cells{};
    char toMove = kX;

    std::vector<char> board() const { return {cells.begin(), cells.end()}; }
    unsigned int id() const;
    bool over() const { return toMove == kNobody; }
    // The sign holding a line (O tested first, as the game does), else 0.
    char winner() const;
    // The cells with the mover's marks as sign 1 and the other's as sign 2: the board a player
    // of sign 1, the sign whose values a table holds, is asked to move on.
    std::vector<char> fromMover() const;
    // The position after the mover takes `cell`; IllegalMoveError on a taken cell or when
    // nobody is to move.
    Position after(int cell) const;
    // "O.X/.../...", the tools' picture.
    std::string picture() const;
    // Why nobody may move, for a refusal: the game is over, or no game reaches the board.
    std::string whyNoMove() const;
};

// The position of board `id` (0 to 19682), with `toMove` (kX, kO or kNobody) when it is given
// (a negative value: as the board says); ValueError when it is out of range or the board
// gives the move to the other sign.
Position positionOf(unsigned long long id, int toMove = -1);

// A cell as Python gives it, the argument `name`: a whole number from 0 to 8, else ValueError
// (TypeError when it is no whole number at all, a bool included).
int cellOf(const char* name, pybind11::handle cell);

// The sign's letter, or None for nobody.
pybind11::object signObject(char sign);

void bindPosition(pybind11::module_& m);

}  // namespace python
