#include "board/OptimizeBoard.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

void IBoardOperation::swap(std::vector<char>& board, unsigned int i, unsigned int j) {
    std::swap(board[i], board[j]);
}

void FlipNE_SWOp::op(std::vector<char>& board) {
    swap(board, 1, 5);
    swap(board, 0, 8);
    swap(board, 3, 7);
}

void FlipNW_SEOp::op(std::vector<char>& board) {
    swap(board, 3, 1);
    swap(board, 6, 2);
    swap(board, 7, 5);
}

void FlipVerticalOp::op(std::vector<char>& board) {
    swap(board, 0, 2);
    swap(board, 3, 5);
    swap(board, 6, 8);
}

void FlipHorizontalOp::op(std::vector<char>& board) {
    swap(board, 0, 6);
    swap(board, 1, 7);
    swap(board, 2, 8);
}

namespace {

bool anyMarked(const std::vector<char>& board, std::initializer_list<int> cells) {
    return std::any_of(cells.begin(), cells.end(), [&](int i) { return board[i] != 0; });
}

}  // namespace

OptimizeBoard::OptimizeBoard() : firstMoveDone(false), secondMoveDone(false), firstSign(0) {
    // Three flips from the first move and one from the second at most.
    operations.reserve(4);
}

OptimizeBoard::~OptimizeBoard() {
    for (IBoardOperation* operation : operations) delete operation;
}

template <typename Flip>
void OptimizeBoard::record(std::vector<char>& board) {
    auto flip = std::make_unique<Flip>();
    flip->op(board);
    // The slot first: a push_back that throws leaves the flip to its unique_ptr.
    operations.push_back(nullptr);
    operations.back() = flip.release();
}

std::vector<char> OptimizeBoard::optimizeUp(const std::vector<char>& board) {
    std::vector<char> work = board;
    const auto empty = std::count(work.begin(), work.end(), 0);
    if (empty == 9) return work;
    if (empty == 8 && !firstMoveDone) {
        firstMoveStep(work);
    } else if ((empty == 7 || empty == 8) && !secondMoveDone) {
        secondMoveStep(work);
    } else {
        applySeries(work);
    }
    return work;
}

std::vector<char> OptimizeBoard::optimizeDown(const std::vector<char>& board) {
    std::vector<char> work = board;
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) (*it)->op(work);
    return work;
}

bool OptimizeBoard::isFirstMoveDone() const { return firstMoveDone; }

bool OptimizeBoard::isSecondMoveDone() const { return secondMoveDone; }

char OptimizeBoard::getFirstSign() const { return firstSign; }

std::vector<const IBoardOperation*> OptimizeBoard::getOperations() const {
    return std::vector<const IBoardOperation*>(operations.begin(), operations.end());
}

void OptimizeBoard::firstMoveStep(std::vector<char>& board) {
    firstMoveDone = true;
    // Each test reads the board as the flips before it left it: bottom row to top, right
    // column to left, then the left column onto the top row.
    if (anyMarked(board, {6, 7, 8})) record<FlipHorizontalOp>(board);
    if (anyMarked(board, {2, 5, 8})) record<FlipVerticalOp>(board);
    if (anyMarked(board, {0, 3, 6})) record<FlipNW_SEOp>(board);
    for (char cell : board) {
        if (cell != 0) {
            firstSign = cell;
            break;
        }
    }
}

void OptimizeBoard::secondMoveStep(std::vector<char>& board) {
    secondMoveDone = true;
    // The choice is made on the canonical board, where the first mark stands on cell 0, 1 or 4;
    // the board arrives in real orientation, so the series so far is applied first.
    applySeries(board);
    // Without a first-move step firstSign is 0, and an empty cell is no first mark.
    auto holdsFirst = [&](int i) { return firstSign != 0 && board[i] == firstSign; };
    if (holdsFirst(0)) {
        // Below the diagonal 0-4-8: mirror onto it.
        if (anyMarked(board, {3, 6, 7})) record<FlipNW_SEOp>(board);
    } else if (holdsFirst(1)) {
        if (anyMarked(board, {0, 3, 6})) record<FlipVerticalOp>(board);
    } else if (holdsFirst(4)) {
        // Edges end on cell 1, corners on cell 2; a mark already on 1 or 2 needs no flip.
        if (anyMarked(board, {3, 6})) {
            record<FlipNW_SEOp>(board);
        } else if (anyMarked(board, {0})) {
            record<FlipVerticalOp>(board);
        } else if (anyMarked(board, {7, 8})) {
            record<FlipHorizontalOp>(board);
        } else if (anyMarked(board, {5})) {
            record<FlipNE_SWOp>(board);
        }
    }
}

void OptimizeBoard::applySeries(std::vector<char>& board) const {
    for (IBoardOperation* operation : operations) operation->op(board);
}
