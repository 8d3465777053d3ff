#include "board/StdState.h"

#include <utility>

#include "board/Common.h"

namespace board {

bool signWins(const std::vector<char>& cells, char sign) {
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
    for (std::size_t i = cells.size(); i-- > 0;) id = id * 3 + static_cast<unsigned int>(cells[i]);
    return id;
}

std::string draw(const std::vector<char>& cells) {
    char text[] = " | | \n-----\n | | \n-----\n | | \n";
    for (int i = 0; i < 9; ++i) {
        text[(i / 3) * 12 + (i % 3) * 2] = cells[i] == 0 ? ' ' : (cells[i] == 2 ? 'O' : 'X');
    }
    return std::string(text, sizeof text - 1);
}

}  // namespace board

StdState::StdState(std::vector<char> board) : board(std::move(board)) {}

StdState::~StdState() {}

std::vector<char> StdState::getActionsAvailable() {
    std::vector<char> actions;
    actions.reserve(board.size());
    for (std::size_t i = 0; i < board.size(); ++i) {
        if (board[i] == 0) actions.push_back(static_cast<char>(i));
    }
    return actions;
}

std::vector<char> StdState::getBoard() { return board; }

unsigned int StdState::getBoardId() { return board::boardId(board); }

std::string StdState::toString() { return board::draw(board); }

bool StdState::isTerminal() {
    if (doesSignWin(2) || doesSignWin(1)) return true;
    for (char cell : board) {
        if (cell == 0) return false;
    }
    return true;
}

int StdState::getWinner() {
    if (doesSignWin(2)) return 2;
    if (doesSignWin(1)) return 1;
    return 0;
}

void StdState::setCell(int position, char value) { board[position] = value; }

bool StdState::doesSignWin(char sign) { return board::signWins(board, sign); }
