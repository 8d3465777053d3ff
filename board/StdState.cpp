/*
 * Answers questions about a 3x3 board: who holds a line, which cells are free, what its base-3 id
 * is and how it is drawn. The free functions work from bare cells on each call, while StdState
 * keeps an id and two nine-bit masks beside its cells, filled by noteCells at construction and
 * adjusted by setCell on a write. Cells, id, masks and the plain flag must change together,
 * because isTerminal and getWinner read just the masks while plain holds. Otherwise they scan the
 * cells.
 */
#include "board/StdState.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "base/Check.h"

namespace board {

bool signWins(const std::vector<char>& cells, char sign) { return signWins(cells.data(), sign); }

bool signWins(const char* cells, char sign) {
    for (const auto& line : kLines) {
        if (cells[line[0]] == sign && cells[line[1]] == sign && cells[line[2]] == sign) {
            return true;
        }
    }
    return false;
}

unsigned int boardId(const std::vector<char>& cells) {
    // The sum of cell[i] * 3^i, read from the top digit down.
    unsigned int id = 0;
    // The test comes before the decrement, so the unsigned i stops at 0 without wrapping. Cells
    // {1, 2, 0, ...} give 2 * 3 + 1 = 7.
    for (std::size_t i = cells.size(); i-- > 0;) id = id * 3 + static_cast<unsigned int>(cells[i]);
    return id;
}

unsigned int boardId(const char* cells) {
    unsigned int id = 0;
    for (int i = kCells; i-- > 0;) id = id * 3 + static_cast<unsigned int>(cells[i]);
    return id;
}

std::array<char, kCells> cellsOf(unsigned int id) {
    std::array<char, kCells> cells;
    for (char& cell : cells) {
        // Peels the digits off from the lowest, the reverse of boardId: 7 gives 1 for cell 0, 2
        // for cell 1, then zeros.
        cell = static_cast<char>(id % 3);
        id /= 3;
    }
    return cells;
}

bool isOpen(const char* cells) {
    for (const auto& l : kLines) {
        // Without the test against 0, three empty cells would count as a line and end the game.
        if (cells[l[0]] != 0 && cells[l[0]] == cells[l[1]] && cells[l[1]] == cells[l[2]]) {
            return false;
        }
    }
    for (int i = 0; i < kCells; ++i) {
        if (cells[i] == 0) return true;
    }
    return false;
}

StdState* afterMove(IState* state, char action, char sign) {
    TRISOLO_CHECK(action >= 0 && action < kCells, "action", static_cast<int>(action), "cells",
                  kCells);
    // A game's positions are StdStates, copied whole, with no vector on the heap; any other
    // position gives its cells.
    StdState* next = typeid(*state) == typeid(StdState)
                         ? new StdState(static_cast<const StdState&>(*state))
                         : new StdState(state->getBoard());
    // The copy still has the id and masks of the old position; setCell adjusts them for the one
    // new mark.
    next->setCell(action, sign);
    return next;
}

std::string draw(const std::vector<char>& cells) {
    TRISOLO_CHECK(cells.size() == kCells, "cells", cells.size());
    return draw(cells.data());
}

namespace {

// The drawing of `cells`, in `text`; its size.
constexpr char kDrawing[] = " | | \n-----\n | | \n-----\n | | \n";
std::size_t drawInto(const char* cells, char (&text)[sizeof kDrawing]) {
    std::copy(std::begin(kDrawing), std::end(kDrawing), text);
    for (int i = 0; i < kCells; ++i) {
        // A row of cells and the rule below it take 6 characters each, hence 12 per row, and a
        // cell with its separator takes 2: cell 5 lands at 12 + 4 = 16.
        text[(i / 3) * 12 + (i % 3) * 2] = cells[i] == 0 ? ' ' : signLetter(cells[i]);
    }
    // Leaves out the terminating zero that the copy brought along.
    return sizeof kDrawing - 1;
}

// Whether the cells of a sign, as nine bits, hold a line: made once, at compile time.
struct LineTable {
    bool holds[1 << kCells];
};
constexpr LineTable makeLineTable() {
    LineTable table{};
    for (unsigned int cells = 0; cells < (1u << kCells); ++cells) {
        for (const auto& line : kLines) {
            const unsigned int bits = (1u << line[0]) | (1u << line[1]) | (1u << line[2]);
            // Other cells in the set do not matter: the top row is 7, and since 15 & 7 is 7, the
            // set 15 holds a line too.
            if ((cells & bits) == bits) table.holds[cells] = true;
        }
    }
    return table;
}
constexpr LineTable kLineTable = makeLineTable();
constexpr unsigned int kAllCells = (1u << kCells) - 1;

}  // namespace

// The mask drops bits above the ninth, which would index past the 512 entries.
bool holdsLine(unsigned int marks) { return kLineTable.holds[marks & kAllCells]; }

std::string draw(const char* cells) {
    char text[sizeof kDrawing];
    // Arguments are evaluated before the constructor runs, so text is filled by the time it is
    // read.
    return std::string(text, drawInto(cells, text));
}

std::vector<char> emptyBoard() { return std::vector<char>(kCells, 0); }

std::vector<char> freeCells(const std::vector<char>& cells) {
    std::vector<char> free;
    free.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i] == 0) free.push_back(static_cast<char>(i));
    }
    return free;
}

std::vector<char> freeCells(const char* cells) {
    std::vector<char> free;
    free.reserve(kCells);
    for (int i = 0; i < kCells; ++i) {
        if (cells[i] == 0) free.push_back(static_cast<char>(i));
    }
    return free;
}

// Anything but 2 comes out as X, 0 included, so the drawing functions test for an empty cell
// first.
char signLetter(int sign) { return sign == 2 ? 'O' : 'X'; }

std::string compactPicture(const std::vector<char>& cells) {
    std::string text;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i == 3 || i == 6) text += '/';
        text += cells[i] == 0 ? '.' : signLetter(cells[i]);
    }
    return text;
}

}  // namespace board

StdState::StdState(std::vector<char> board) : cells(), id(0), marks{0, 0}, plain(true) {
    // Must precede the copy, which would run past the nine-cell array if given a longer board.
    TRISOLO_CHECK(board.size() == board::kCells, "cells", board.size());
    std::copy(board.begin(), board.end(), cells.begin());
    noteCells();
}

void StdState::noteCells() {
    id = board::boardId(cells.data());
    // Without a branch on the cells, which a game makes at random.
    unsigned int x = 0, o = 0, odd = 0;
    for (int i = 0; i < board::kCells; ++i) {
        // Going through unsigned char turns a negative value into a large one, so it counts as odd
        // below.
        const unsigned int value = static_cast<unsigned char>(cells[static_cast<std::size_t>(i)]);
        // The comparison gives 0 or 1, shifted to the cell's bit: sign 1 on cells 0 and 4 makes 1
        // + 16 = 17.
        x |= static_cast<unsigned int>(value == 1) << i;
        o |= static_cast<unsigned int>(value == 2) << i;
        odd |= static_cast<unsigned int>(value > 2);
    }
    marks[0] = x;
    marks[1] = o;
    plain = odd == 0;
}

StdState::~StdState() {}

std::vector<char> StdState::getActionsAvailable() { return board::freeCells(cells.data()); }

std::vector<char> StdState::getBoard() { return std::vector<char>(cells.begin(), cells.end()); }

unsigned int StdState::getBoardId() { return id; }

std::string StdState::toString() { return board::draw(cells.data()); }

bool StdState::isTerminal() {
    // The masks record signs 1 and 2 alone, so a line of another value shows up just in the scan.
    if (!plain) return !board::isOpen(cells.data());
    return board::kLineTable.holds[marks[0]] || board::kLineTable.holds[marks[1]] ||
           (marks[0] | marks[1]) == board::kAllCells;
}

int StdState::getWinner() {
    if (plain) {
        // Sign 2 is asked first, as in the scan below, so both paths agree on a board where both
        // signs hold a line.
        return board::kLineTable.holds[marks[1]] ? 2 : (board::kLineTable.holds[marks[0]] ? 1 : 0);
    }
    if (doesSignWin(2)) return 2;
    if (doesSignWin(1)) return 1;
    return 0;
}

void StdState::setCell(int position, char value) {
    TRISOLO_CHECK(position >= 0 && position < board::kCells, "cell", position);
    char& cell = cells[static_cast<std::size_t>(position)];
    // Uses the old value, so it must run before the cell is overwritten. Unsigned arithmetic
    // wraps, which lets the id fall as well: changing cell 2 from 2 to 1 adds -1 * 9 modulo 2^32,
    // lowering the id by 9.
    id += (static_cast<unsigned int>(value) - static_cast<unsigned int>(cell)) *
          board::kCellWeights[position];
    cell = value;
    const unsigned int mark = static_cast<unsigned char>(value);
    const unsigned int bit = 1u << position;
    // The bit is cleared before it is set, so that replacing one sign by the other, or emptying
    // the cell, leaves no stale mark.
    marks[0] = (marks[0] & ~bit) | (static_cast<unsigned int>(mark == 1) << position);
    marks[1] = (marks[1] & ~bit) | (static_cast<unsigned int>(mark == 2) << position);
    // Once false it stays false, even if the odd value is later replaced; the queries then keep to
    // the slower scan.
    plain = plain && mark <= 2;
}

std::size_t StdState::freeCells(std::array<char, board::kCells>& free) const {
    std::size_t count = 0;
    for (int i = 0; i < board::kCells; ++i) {
        // Written whether or not the cell is free; count moves on just for a free one, so a taken
        // cell's entry is overwritten by the next. With cell 1 taken, free starts 0, 2. Entries
        // from count on are leftovers.
        free[count] = static_cast<char>(i);
        count += cells[static_cast<std::size_t>(i)] == 0;
    }
    return count;
}

void StdState::draw(console::Line& line) const {
    char text[sizeof board::kDrawing];
    // The letter table below has three entries, so other values must take this path.
    if (!plain) {
        line << std::string_view(text, board::drawInto(cells.data(), text));
        return;
    }
    // Without a branch on the cells, which a game makes at random.
    constexpr char kLetters[3] = {' ', 'X', 'O'};
    std::copy(std::begin(board::kDrawing), std::end(board::kDrawing), text);
    for (int i = 0; i < board::kCells; ++i) {
        text[(i / 3) * 12 + (i % 3) * 2] = kLetters[static_cast<unsigned char>(cells[i])];
    }
    line << std::string_view(text, sizeof board::kDrawing - 1);
}

bool StdState::doesSignWin(char sign) { return board::signWins(cells.data(), sign); }
