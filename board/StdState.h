#pragma once
// The plain position: nine cells, row-major, 0 empty and 1 or 2 the sign holding the cell.
// A value snapshot: every query answers from the cells or returns a fresh copy.

#include <array>
#include <string>
#include <vector>

#include "base/Console.h"
#include "board/IState.h"

namespace board {
// The cells of a board.
constexpr int kCells = 9;
}  // namespace board

class StdState : public IState {
public:
    // `board` holds the nine cells.
    explicit StdState(std::vector<char> board);
    ~StdState() override;

    std::vector<char> getActionsAvailable() override;
    std::vector<char> getBoard() override;
    unsigned int getBoardId() override;
    std::string toString() override;
    bool isTerminal() override;
    int getWinner() override;

    void setCell(int position, char value);
    bool doesSignWin(char sign);
    // Appends what toString gives to `line`, with no string on the heap.
    void draw(console::Line& line) const;
    // Puts what getActionsAvailable gives into `free`, with no vector on the heap; their count.
    std::size_t freeCells(std::array<char, board::kCells>& free) const;

private:
    // In place rather than in a vector, and with its id, kept as the cells change: a game makes
    // a position per move and asks each for its id several times.
    std::array<char, board::kCells> cells;
    unsigned int id;
    // The cells of each sign as nine bits, which answer isTerminal and getWinner with a look
    // into a table, valid while `plain`: every cell holds 0, 1 or 2.
    unsigned int marks[2];
    bool plain;
    // Sets the id, the marks and `plain` from the cells.
    void noteCells();
};

namespace board {

// Boards (3^9 ids, from the empty board 0 to the board of all 2s).
constexpr unsigned int kBoardIds = 19683;
constexpr unsigned int kLastBoardId = kBoardIds - 1;

// The board before the first move: nine empty cells.
std::vector<char> emptyBoard();
// The free cells of a board, in ascending order: the moves open there.
std::vector<char> freeCells(const std::vector<char>& cells);
// The same of the nine `cells`.
std::vector<char> freeCells(const char* cells);
// A finished game's score for `sign`, from the winner code (0 a draw, else the sign holding a
// line): 1 a win, 0 a draw, -1 a loss.
constexpr int outcomeFor(int winner, int sign) {
    return winner == 0 ? 0 : (winner == sign ? 1 : -1);
}
// The letter of a sign as every board and message shows it: 1 is X, 2 is O.
char signLetter(int sign);
// A board on one line, rows from the top split by /, . a free cell: "O.X/.../...", as the
// tools' lists print a position and read one back.
std::string compactPicture(const std::vector<char>& cells);

// The eight winning lines, in the order they are tested: rows, columns, diagonals.
constexpr int kLines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6},
                              {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};

bool signWins(const std::vector<char>& cells, char sign);
bool signWins(const char* cells, char sign);
// Whether the cells of one sign, as nine bits (cell i the bit 1 << i), hold a line.
bool holdsLine(unsigned int marks);
unsigned int boardId(const std::vector<char>& cells);
// The id of the nine `cells`.
unsigned int boardId(const char* cells);
// 3^cell: what a mark of sign 1 on `cell` adds to a board's id.
constexpr unsigned int kCellWeights[kCells] = {1, 3, 9, 27, 81, 243, 729, 2187, 6561};
// The board an id stands for: its base-3 digits, cell 0 the lowest. Ids of 3^9 or more keep
// only their nine lowest digits.
std::array<char, kCells> cellsOf(unsigned int id);
// True when no sign holds a line and a cell is free: the game goes on from this board.
bool isOpen(const char* cells);
// The position after `sign` takes cell `action` of `state`: a new StdState that the caller
// owns; `state` itself is left as it was.
StdState* afterMove(IState* state, char action, char sign);
// The five-line drawing of the cells, each line ended by a newline.
std::string draw(const std::vector<char>& cells);
std::string draw(const char* cells);

}  // namespace board
