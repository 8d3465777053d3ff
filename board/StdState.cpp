#include "board/StdState.h"

#include <utility>

#include "base/Check.h"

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

std::array<char, kCells> cellsOf(unsigned int id) {
    std::array<char, kCells> cells;
    for (char& cell : cells) {
        cell = static_cast<char>(id % 3);
        id /= 3;
    }
    return cells;
}

bool isOpen(const char* cells) {
    for (const auto& l : kLines) {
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
    std::vector<char> cells = state->getBoard();
    TRISOLO_CHECK(action >= 0 && action < kCells && cells.size() == kCells, "action",
                  static_cast<int>(action), "cells", cells.size());
    cells[action] = sign;
    return new StdState(std::move(cells));
}

std::string draw(const std::vector<char>& cells) {
    char text[] = " | | \n-----\n | | \n-----\n | | \n";
    for (int i = 0; i < kCells; ++i) {
        text[(i / 3) * 12 + (i % 3) * 2] = cells[i] == 0 ? ' ' : signLetter(cells[i]);
    }
    return std::string(text, sizeof text - 1);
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

char signLetter(int sign) { return sign == 2 ? 'O' : 'X'; }

}  // namespace board

StdState::StdState(std::vector<char> board) : board(std::move(board)) {}

StdState::~StdState() {}

std::vector<char> StdState::getActionsAvailable() { return board::freeCells(board); }

std::vector<char> StdState::getBoard() { return board; }

unsigned int StdState::getBoardId() { return board::boardId(board); }

std::string StdState::toString() { return board::draw(board); }

bool StdState::isTerminal() { return !board::isOpen(board.data()); }

int StdState::getWinner() {
    if (doesSignWin(2)) return 2;
    if (doesSignWin(1)) return 1;
    return 0;
}

void StdState::setCell(int position, char value) { board[position] = value; }

bool StdState::doesSignWin(char sign) { return board::signWins(board, sign); }
