/*
 * Recognises which of three notations a text is in, parses it, and fills in the cells, the id and
 * who moves next. read() picks the reader by the text's characters; each reader returns an empty
 * string on success or a refusal, and writes to the caller's Position only once the whole text has
 * passed. Moves are replayed one by one, so their order gives the turn, whereas ids and pictures
 * leave it to be worked out from the counts of marks.
 */
#include "service/Positions.h"

#include <cctype>

#include "base/Numbers.h"
#include "base/Text.h"
#include "board/StdState.h"

namespace positions {

namespace {

constexpr char kX = 1, kO = 2;

std::string quoted(const std::string& text) { return "'" + text::escapeName(text) + "'"; }

bool blank(char c) { return c == ' ' || c == '\t'; }

// 1 for X, 2 for O, 0 for anything else.
char signOf(char c) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for bytes outside ASCII.
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == 'X' ? kX : upper == 'O' ? kO : char{0};
}

int count(const std::vector<char>& cells, char sign) {
    int n = 0;
    for (char c : cells) n += c == sign ? 1 : 0;
    return n;
}

bool over(const std::vector<char>& cells) { return !board::isOpen(cells.data()); }

std::string readId(const std::string& text, Position& position) {
    unsigned int id = 0;
    // Nine cells of three states give 3^9 = 19683 boards, hence ids 0 to 19682. A board no game
    // reaches is still accepted here, and toMove() marks it Nobody.
    if (!numbers::parseNineDigits(text, id) || id > board::kLastBoardId) {
        return quoted(text) + " is not a board id (0 to " + std::to_string(board::kLastBoardId) +
               ")";
    }
    const auto cells = board::cellsOf(id);
    position.cells.assign(cells.begin(), cells.end());
    position.id = id;
    position.toMove = toMove(position.cells);
    return "";
}

// `text` starts, after any blanks, with a sign letter: it holds at least one move or a refusal.
std::string readMoves(const std::string& text, Position& position) {
    std::vector<char> cells = board::emptyBoard();
    std::string madeOn[9];  // the move that took each cell, as written
    std::string lastMove;
    char last = 0;
    std::size_t at = 0;
    // Each round cuts out one move: "X4 O0X8" yields X4, O0 and X8, since a blank or the next sign
    // letter ends a move. "X10" stays whole as three characters and is refused, not read as X1.
    for (;;) {
        while (at < text.size() && blank(text[at])) ++at;
        if (at == text.size()) break;
        // The move as written, for the message: up to the next blank or the next move's sign.
        std::size_t end = at + 1;
        while (end < text.size() && !blank(text[end]) && signOf(text[end]) == 0) ++end;
        const std::string move = text.substr(at, end - at);
        const char sign = signOf(text[at]);
        const bool cellDigit = move.size() == 2 && move[1] >= '0' && move[1] <= '8';
        if (sign == 0 || !cellDigit) {
            return quoted(text) + " is not a move list: " + quoted(move) +
                   " is no move (X or O, then a cell 0 to 8)";
        }
        const auto cell = static_cast<std::size_t>(move[1] - '0');
        // Tested before the turn and the cell, so a move after the end is refused for that reason.
        // Any line on the board belongs to `last`, as the replay would have stopped at an earlier
        // one; no line means the board is full.
        if (over(cells)) {
            const std::string held = linesText(cells, last);
            return quoted(text) + " is not a game: it is over before " + move + ", " +
                   (held.empty() ? std::string("the board full")
                                 : std::string(1, board::signLetter(last)) + " holding " + held);
        }
        // Worked out before the turn test so that one message can report both: in "X4 X4" X moves
        // twice and cell 4 is taken by X4.
        const std::string taken =
            cells[cell] != 0 ? "cell " + std::string(1, move[1]) + " is taken by " + madeOn[cell]
                             : std::string();
        // `last` is 0 before the first move, so either sign may open.
        if (sign == last) {
            return quoted(text) + " is not a game: " + board::signLetter(sign) +
                   " cannot move twice in a row (" + move + " follows " + lastMove + ")" +
                   (taken.empty() ? "" : ", and " + taken);
        }
        if (!taken.empty()) {
            return quoted(text) + " is not a game: " + move + " cannot be played, " + taken;
        }
        cells[cell] = sign;
        madeOn[cell] = move;
        lastMove = move;
        last = sign;
        at = end;
    }
    position.id = board::boardId(cells);
    // The turn comes from the last move, not from toMove(): after "X4 O0" the counts are equal and
    // would say Either, but X is next. The cells are moved out last because the id and the turn
    // still read them.
    position.toMove = over(cells) ? ToMove::Nobody : last == kX ? ToMove::O : ToMove::X;
    position.cells = std::move(cells);
    return "";
}

std::string readPicture(const std::string& text, Position& position) {
    std::vector<char> cells;
    // Nine cells and two slashes make 11 characters; the size is tested first so that the indexes
    // 3 and 7 exist.
    bool shaped = text.size() == 11 && text[3] == '/' && text[7] == '/';
    for (std::size_t i = 0; shaped && i < text.size(); ++i) {
        if (i == 3 || i == 7) continue;
        const char sign = signOf(text[i]);
        if (sign == 0 && text[i] != '.') shaped = false;
        cells.push_back(sign);
    }
    if (!shaped) {
        return quoted(text) +
               " is not a picture: three rows of three of X, O and . (free), split by /, as in "
               "O.X/.../...";
    }
    const std::string why = unreachable(cells);
    if (!why.empty()) return "no game reaches " + quoted(text) + ": " + why;
    position.id = board::boardId(cells);
    position.toMove = toMove(cells);
    position.cells = std::move(cells);
    return "";
}

}  // namespace

std::string linesText(const std::vector<char>& cells, char sign) {
    std::string text;
    for (const auto& line : board::linesHeld(cells, sign)) {
        if (!text.empty()) text += " and ";
        // The cells of a line differ, so comparing with line[2] finds the last one and leaves no
        // trailing blank.
        for (int cell : line) text += std::to_string(cell) + (cell == line[2] ? "" : " ");
    }
    return text;
}

std::string unreachable(const std::vector<char>& cells) {
    // A lead of one is allowed to either sign, since either may open.
    const int xs = count(cells, kX), os = count(cells, kO);
    if (xs > os + 1 || os > xs + 1) {
        return "X has " + std::to_string(xs) + " marks and O " + std::to_string(os) +
               ", but they take turns";
    }
    const bool xLine = board::signWins(cells, kX), oLine = board::signWins(cells, kO);
    if (xLine && oLine) return "X and O both hold a line";
    // The game ends with the move that makes a line, so that sign moved last. Its lines then
    // share that move: a sign never has the six marks of two lines apart.
    if (xLine && os > xs) return "X holds a line, but O moved after it";
    // Equal counts pass with a line: three marks each and a line of X means that O opened and X
    // ended the game.
    if (oLine && xs > os) return "O holds a line, but X moved after it";
    return "";
}

ToMove toMove(const std::vector<char>& cells) {
    // Once unreachable boards are out, the counts differ by at most one, and the sign with fewer
    // marks is next.
    if (over(cells) || !unreachable(cells).empty()) return ToMove::Nobody;
    const int xs = count(cells, kX), os = count(cells, kO);
    return xs > os ? ToMove::O : os > xs ? ToMove::X : ToMove::Either;
}

std::string read(const std::string& text, Position& position) {
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
        return readId(text, position);
    }
    // Pictures are tested before moves because a picture such as "O.X/.../..." also starts with a
    // sign letter.
    if (text.find('/') != std::string::npos) return readPicture(text, position);
    const std::size_t first = text.find_first_not_of(" \t");
    if (first != std::string::npos && signOf(text[first]) != 0) return readMoves(text, position);
    return quoted(text) + " is not a position: give a board id (0 to " +
           std::to_string(board::kLastBoardId) + "), moves (X4 O0 X8) or a picture (O.X/.../...)";
}

}  // namespace positions
