/*
 * Builds positions from board ids, notations, pickles and moves, and shows them to Python as
 * immutable values. Each way in settles who is to move and stores it beside the cells: ids go
 * through positionOf, text takes the mover its reader found, and a move passes the turn to the
 * other sign. From then on the stored mover decides whether play goes on, since nobody to move is
 * what over() tests and what empties the legal moves. Arrays and tuples handed out are fresh
 * copies, so changing one leaves the position as it was.
 */
#include "python/Position.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "board/StdState.h"
#include "players/Minimax.h"
#include "python/Arguments.h"
#include "python/Classes.h"
#include "python/Errors.h"
#include "python/Numpy.h"
#include "service/Positions.h"

namespace python {

namespace py = pybind11;

namespace {

// Where either sign may move the answer is X; O on such a board has to be asked for, as positionOf
// and parse allow. One X and one O on the board thus give X.
char moverOf(const std::vector<char>& cells) {
    switch (positions::toMove(cells)) {
        case positions::ToMove::X:
        case positions::ToMove::Either:
            return kX;
        case positions::ToMove::O:
            return kO;
        case positions::ToMove::Nobody:
            break;
    }
    return kNobody;
}

// Checks neither argument: `cells` must hold nine entries, as the copy fills a fixed array of
// nine, and the mover must already be settled for this board.
Position fromBoard(const std::vector<char>& cells, char toMove) {
    Position p;
    std::copy(cells.begin(), cells.end(), p.cells.begin());
    p.toMove = toMove;
    return p;
}

// "X", "O" or None as Python gives who is to move; -1 for None given as "as the board says".
int signOf(const py::handle& sign) {
    // Negative, so that it cannot be confused with kNobody, which is 0 and a mover of its own to
    // positionOf.
    if (sign.is_none()) return -1;
    if (py::isinstance<py::str>(sign)) {
        const std::string text = py::str(sign);
        if (text == "X") return kX;
        if (text == "O") return kO;
    }
    // The match is exact: 'x' is refused just as 1 is, and the repr tells the two kinds apart in
    // the message.
    throw py::value_error("to_move wants 'X', 'O' or None, not " + std::string(py::repr(sign)));
}

// The position a pickle names, checked as every position is: the board id in range, and
// who is to move one that the board allows (nobody only where the game is over or no game
// reaches the board).
Position restored(const py::handle& id, const py::handle& toMove) {
    const auto board = wholeNumber("id", id, 0, board::kLastBoardId, "a board id from 0 to 19682");
    if (!toMove.is_none())
        return positionOf(static_cast<unsigned long long>(board), signOf(toMove));
    // None means nobody here, not the default mover it means in from_id, so it holds only if the
    // board itself leaves nobody to move. Id 0 with None is refused, since X is to move on the
    // empty board.
    Position p = positionOf(static_cast<unsigned long long>(board));
    if (!p.over()) {
        throw py::value_error("in " + p.picture() + " " + std::string(p.toMove == kX ? "X" : "O") +
                              " is to move, not nobody");
    }
    return p;
}

// The write flag is cleared last, because mutable_data refuses an array that is not writeable. The
// array owns its nine values, so it may outlive the Position.
py::array_t<std::int8_t> readOnly(const std::array<char, 9>& from) {
    requireNumpy("Position.cells");
    py::array_t<std::int8_t> cells(9);
    std::copy(from.begin(), from.end(), cells.mutable_data());
    cells.attr("setflags")(py::arg("write") = false);
    return cells;
}

// Bit k of the mask stands for cell k, as freeMask sets it: 0b101 is the cells 0 and 2.
py::tuple cellsOfMask(unsigned mask) { return py::tuple(py::cast(board::cellsOfMask(mask))); }

// An ended game has no legal move however many cells are free: with X on 0, 1, 2 and O on 3, 4 the
// result is 0, not the bits 5 to 8. The empty board gives 511, all nine bits.
unsigned freeMask(const Position& p) {
    if (p.over()) return 0;
    unsigned mask = 0;
    for (int cell = 0; cell < 9; ++cell) {
        if (p.cells[cell] == 0) mask |= 1u << cell;
    }
    return mask;
}

std::string html(const Position& p) {
    std::string text =
        "<table style=\"border-collapse:collapse;font-family:monospace;font-size:1.2em\">";
    for (int row = 0; row < 3; ++row) {
        text += "<tr>";
        for (int column = 0; column < 3; ++column) {
            const int cell = row * 3 + column;
            const char c = p.cells[cell];
            text += "<td style=\"border:1px solid #888;width:1.6em;height:1.6em;text-align:center";
            // Both branches close the style attribute and the opening tag; a free cell also gets
            // its number in grey, the one that play takes.
            text += c == 0 ? ";color:#aaa\">" + std::to_string(cell) : "\">";
            if (c != 0) text += board::signLetter(c);
            text += "</td>";
        }
        text += "</tr>";
    }
    return text + "</table>";
}

// Picks among three forms the one that reads back as the same cells and mover. With O on 4, X on 0
// and O to move, the picture would come back with X to move, so the result is
// Position.from_id(163, to_move='O'): 1 for cell 0 plus 2 * 81 for cell 4.
std::string reprOf(const Position& p) {
    const std::string id = std::to_string(p.id());
    // Only a board some game reaches has a picture the tools read back; a picture says who is
    // to move, but where both signs have as many marks it says X.
    if (!positions::unreachable(p.board()).empty()) return "Position.from_id(" + id + ")";
    if (positionOf(p.id()).toMove == p.toMove) return "Position.parse('" + p.picture() + "')";
    return "Position.from_id(" + id + ", to_move='O')";
}

}  // namespace

// The cells are the digits of a base-3 number, cell 0 the lowest: X alone on cell 4 is 81. The
// mover is no part of it, so two positions that differ only in who is to move share an id.
unsigned int Position::id() const { return board::boardId(cells.data()); }

// Worked out from the cells at each call, not stored; 0 stands for a draw and for an open game
// alike, so over() is needed to tell them apart.
char Position::winner() const { return static_cast<char>(StdState(board()).getWinner()); }

// With X to move the board is returned as it is, and so is one where nobody is to move.
std::vector<char> Position::fromMover() const {
    std::vector<char> b = board();
    if (toMove == kO) {
        // 3 - c turns 1 into 2 and 2 into 1; an empty cell is kept apart, since the same
        // subtraction would make it 3.
        for (char& c : b) c = c == 0 ? char{0} : static_cast<char>(3 - c);
    }
    return b;
}

// `cell` must lie in 0 to 8 already, which play ensures through cellOf, as the array is indexed
// without a check. The end of the game is tested before the cell, so a taken cell on a finished
// board is reported as the finished game.
Position Position::after(int cell) const {
    if (over()) raiseIllegalMove("no move: " + whyNoMove());
    if (cells[cell] != 0) {
        raiseIllegalMove("cell " + std::to_string(cell) + " is taken in " + picture());
    }
    Position next = *this;
    next.cells[cell] = toMove;
    // Tested with the new mark in place, so that the move that ends the game leaves nobody to
    // move. The turn alternates and is not counted from the marks: after O on 4 and X on 0 it is
    // O's, where moverOf would answer X.
    next.toMove = board::isOpen(next.cells.data()) ? static_cast<char>(3 - toMove) : kNobody;
    return next;
}

std::string Position::picture() const { return board::compactPicture(board()); }

// Meant for positions where over() holds: an empty reason from unreachable() is taken to mean a
// finished game, without looking at the cells again.
std::string Position::whyNoMove() const {
    const std::string why = positions::unreachable(board());
    if (!why.empty()) return "no game reaches " + picture() + ": " + why;
    return "the game is over in " + picture();
}

Position positionOf(unsigned long long id, int toMove) {
    // Comes before the narrowing to unsigned int, which would turn 4294967296 into board 0.
    if (id > board::kLastBoardId) {
        throw py::value_error("id wants a board id from 0 to " +
                              std::to_string(board::kLastBoardId) + ", not " + std::to_string(id));
    }
    const auto cells = board::cellsOf(static_cast<unsigned int>(id));
    const std::vector<char> b(cells.begin(), cells.end());
    const char board = moverOf(b);
    // The board's own mover needs no further test. X on equal marks also returns here, as moverOf
    // answers X there, so O on such a board is what goes on to the last line.
    if (toMove < 0 || toMove == board) return fromBoard(b, board);
    // Only where both signs have as many marks may either move.
    if (positions::toMove(b) != positions::ToMove::Either) {
        const char* who = board == kNobody ? "nobody" : board == kX ? "X" : "O";
        throw py::value_error(std::string("in ") + board::compactPicture(b) + " " + who +
                              " is to move, not " + (toMove == kX ? "X" : "O"));
    }
    return fromBoard(b, static_cast<char>(toMove));
}

int cellOf(const char* name, py::handle cell) {
    return static_cast<int>(wholeNumber(name, cell, 0, 8));
}

py::object signObject(char sign) {
    if (sign == kNobody) return py::none();
    return py::str(std::string(1, board::signLetter(sign)));
}

void bindPosition(py::module_& m) {
    // Final, so Python cannot derive from it and add state that equality, the hash and pickling
    // would leave out.
    py::class_<Position> cls(
        m, "Position", py::is_final(),
        signedDoc("Position()",
                  R"(A position of the game: the nine cells, 0 to 8 row by row from the top
left, and who is to move. Immutable and hashable; a move makes a new one.
Position() is the empty board, X to move.

X opens unless a move list says that O did (either sign may open in this
game): where both signs have as many marks, X is to move. Nobody is to move
once the game is over, or on a board no game reaches.)")
            .c_str());
    wholeInstancesOnly(cls, Making::ByConstructor);
    cls.def(py::init<>(), signedDoc("__init__(self)", "The empty board, X to move.").c_str())
        .def_static(
            "from_id",
            [](const py::handle& id, const py::handle& toMove) {
                return positionOf(
                    static_cast<unsigned long long>(wholeNumber("id", id, 0, board::kLastBoardId,
                                                                "a board id from 0 to 19682")),
                    signOf(toMove));
            },
            py::arg("id"), py::kw_only(), py::arg("to_move") = py::none(),
            signedDoc("from_id(id, *, to_move=None)",
                      R"(The board of `id` (0 to 19682: the board read as a base-3 number, cell 0
the lowest digit, 0 empty, 1 X, 2 O), as the data file and the tools number
boards. `to_move` ('X' or 'O') chooses the mover where both signs have as
many marks; by default X.)")
                .c_str())
        .def_static(
            "parse",
            [](const py::handle& given) {
                const std::string text = word("text", given);
                positions::Position read;
                // An empty reason means that the text was read; any other becomes the message of
                // the ValueError as it stands.
                const std::string why = positions::read(text, read);
                if (!why.empty()) throw py::value_error(why);
                // Taken from the reader and not worked out from the cells again, so that a move
                // list O opened keeps O to move on equal marks. Either ends up as X, as in
                // moverOf.
                const char mover = read.toMove == positions::ToMove::O        ? kO
                                   : read.toMove == positions::ToMove::Nobody ? kNobody
                                                                              : kX;
                return fromBoard(read.cells, mover);
            },
            py::arg("text"),
            signedDoc(
                "parse(text)",
                R"(A position in any notation of the tools: a board id ('15784'), the moves from
the empty board ('X4 O0 X8', either sign opening), or a picture
('O.X/.../...', rows from the top, '.' a free cell). ValueError says why a
text names no position.)")
                .c_str())
        .def_property_readonly("id", &Position::id, "The board id, 0 to 19682.")
        .def_property_readonly(
            "cells", [](const Position& p) { return readOnly(p.cells); },
            "The cells as a read-only int8 array of 9: 0 empty, 1 X, 2 O.")
        .def_property_readonly(
            "to_move", [](const Position& p) { return signObject(p.toMove); },
            "'X' or 'O', or None when nobody is to move.")
        .def_property_readonly(
            "winner", [](const Position& p) { return signObject(p.winner()); },
            "'X' or 'O' when that sign holds a line, else None (a draw, or a game going on).")
        .def(
            "is_terminal", [](const Position& p) { return p.over(); },
            signedDoc("is_terminal(self)", "Whether nobody is to move: the game is over.").c_str())
        .def(
            "legal_moves", [](const Position& p) { return cellsOfMask(freeMask(p)); },
            signedDoc("legal_moves(self)",
                      "The free cells, in ascending order; none when nobody is to move.")
                .c_str())
        .def(
            "legal_mask",
            [](const Position& p) {
                requireNumpy("Position.legal_mask");
                py::array_t<std::int8_t> mask(9);
                // Bit k of this mask lands in element k, so an ended game gives nine zeros. Unlike
                // cells, the array stays writable.
                const unsigned free = freeMask(p);
                for (int cell = 0; cell < 9; ++cell) {
                    mask.mutable_data()[cell] = static_cast<std::int8_t>((free >> cell) & 1u);
                }
                return mask;
            },
            signedDoc("legal_mask(self)", "An int8 array of 9: 1 on each legal move, else 0.")
                .c_str())
        .def(
            "play",
            [](const Position& p, const py::handle& cell) { return p.after(cellOf("cell", cell)); },
            py::arg("cell"),
            signedDoc("play(self, cell)",
                      R"(The position after the mover takes `cell`. IllegalMoveError on a taken cell
or a finished game; ValueError outside 0 to 8; TypeError for what is no
whole number.)")
                .c_str())
        .def(
            "returns",
            [](const Position& p) {
                const char w = p.winner();
                // Two cases share the zeros: a game going on, and a finished one without a line.
                if (!p.over() || w == 0) return py::make_tuple(0.0, 0.0);
                return w == kX ? py::make_tuple(1.0, -1.0) : py::make_tuple(-1.0, 1.0);
            },
            signedDoc("returns(self)",
                      "(X's, O's) outcome: 1 a win, -1 a loss, 0 a draw or a game going on.")
                .c_str())
        .def(
            "value",
            [](const Position& p) {
                // There is no side to value the position for, so an ended game is an error here,
                // while best_moves answers it with an empty tuple.
                if (p.over()) throw py::value_error("nobody is to move: " + p.whyNoMove());
                return minimax::value(p.board(), p.toMove);
            },
            signedDoc("value(self)",
                      R"(The value of the position for the side to move, from the solved game: 1 it
wins, 0 a draw, -1 it loses, with best play on both sides.)")
                .c_str())
        .def(
            "best_moves",
            [](const Position& p) {
                if (p.over()) return py::tuple();
                return cellsOfMask(minimax::bestMoves(p.board(), p.toMove));
            },
            signedDoc("best_moves(self)",
                      "The moves of best value for the side to move, from the solved game.")
                .c_str())
        .def(
            "__str__", [](const Position& p) { return p.picture(); },
            signedDoc("__str__(self)", "The tools' picture, 'O.X/.../...'.").c_str())
        .def("__repr__", &reprOf,
             signedDoc("__repr__(self)", "An expression that makes the position again.").c_str())
        .def("_repr_html_", &html,
             signedDoc("_repr_html_(self)", "A small board, for notebooks.").c_str())
        .def(
            "__eq__",
            [](const Position& a, const py::object& other) {
                // Has to precede the cast, which would throw on another type; such an object
                // simply compares unequal.
                if (!py::isinstance<Position>(other)) return false;
                const Position& b = other.cast<const Position&>();
                // The hash may rest on nothing beyond these two members. It is id * 3 + toMove,
                // 491 for board 163 with O to move, and as the mover is 0 to 2, unequal positions
                // get different numbers.
                return a.cells == b.cells && a.toMove == b.toMove;
            },
            py::arg("other"), signedDoc("__eq__(self, other)", "The same cells and mover.").c_str())
        .def(
            "__hash__", [](const Position& p) { return p.id() * 3 + p.toMove; },
            signedDoc("__hash__(self)", "From the board id and the mover.").c_str());
    // A callable and its arguments, in the order restored takes them. Nobody travels as None,
    // which restored reads as nobody and checks against the board.
    picklable(cls, [](const Position& p) {
        return py::make_tuple(py::module_::import("trisolo._pickles").attr("position"),
                              py::make_tuple(p.id(), signObject(p.toMove)));
    });
    m.def("_position", &restored, py::arg("id"), py::arg("to_move"),
          signedDoc("_position(id, to_move)",
                    "The position a pickle names, checked as Position.from_id checks.")
              .c_str());
}

}  // namespace python
