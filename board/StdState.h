#pragma once
// The plain position: nine cells, row-major, 0 empty and 1 or 2 the sign holding the cell.
// A value snapshot: every query answers from the cells or returns a fresh copy.

#include <array>
#include <vector>

#include "board/IState.h"

class StdState : public IState {
public:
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

private:
    std::vector<char> board;
};

namespace board {

// Cells of a board, and boards (3^9 ids, from the empty board 0 to the board of all 2s).
constexpr int kCells = 9;
constexpr unsigned int kBoardIds = 19683;

// The eight winning lines, in the order they are tested: rows, columns, diagonals.
constexpr int kLines[8][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {0, 3, 6},
                              {1, 4, 7}, {2, 5, 8}, {0, 4, 8}, {2, 4, 6}};

bool signWins(const std::vector<char>& cells, char sign);
unsigned int boardId(const std::vector<char>& cells);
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

}  // namespace board
