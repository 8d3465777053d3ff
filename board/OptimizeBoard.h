#pragma once
// The mirror symmetries of the 3x3 board, and a reducer that follows one game move by move and
// maps each position onto one canonical orientation, so that mirror images of an opening meet.
//
// The reducer settles its orientation from the first two marks only: after them the series of
// flips is fixed and every later position is mapped through the same series. Boards are always
// passed in their real orientation; optimizeDown undoes exactly what optimizeUp applies, so
// optimizeDown(optimizeUp(b)) == b for every board. Nothing checks that a board has 9 cells.
//
// Nothing in the program calls it: the learning table keys every orientation of a position by
// its own board id, and the data file's records are those ids. It stays, with its interface
// unchanged, because the program's description of the board includes it, and its tests hold it
// to what that description says it does, so that a table keyed by canonical boards can use it.

#include <vector>

// One in-place transformation of a board.
class IBoardOperation {
public:
    virtual ~IBoardOperation() {}
    virtual void op(std::vector<char>& board) = 0;

    // Exchanges cells i and j; no range checks.
    static void swap(std::vector<char>& board, unsigned int i, unsigned int j);
};

// Mirror on the diagonal from the top-right to the bottom-left corner (cells 2, 4, 6 stay).
class FlipNE_SWOp : public IBoardOperation {
public:
    void op(std::vector<char>& board) override;
};

// Mirror on the diagonal from the top-left to the bottom-right corner (cells 0, 4, 8 stay).
class FlipNW_SEOp : public IBoardOperation {
public:
    void op(std::vector<char>& board) override;
};

// Left and right columns change places (cells 1, 4, 7 stay).
class FlipVerticalOp : public IBoardOperation {
public:
    void op(std::vector<char>& board) override;
};

// Top and bottom rows change places (cells 3, 4, 5 stay).
class FlipHorizontalOp : public IBoardOperation {
public:
    void op(std::vector<char>& board) override;
};

// Follows one game: the first single-mark board moves its mark onto cell 0 (corner), 1 (edge)
// or 4 (centre); the next board moves the second mark into a fixed half of what is left. A
// reducer is never reset; use one per game.
class OptimizeBoard {
public:
    OptimizeBoard();
    virtual ~OptimizeBoard();

    // Owns raw pointers to its flips.
    OptimizeBoard(const OptimizeBoard&) = delete;
    OptimizeBoard& operator=(const OptimizeBoard&) = delete;

    // The board, given in real orientation, in canonical orientation; may record flips.
    std::vector<char> optimizeUp(const std::vector<char>& board);
    // The board, given in canonical orientation, back in real orientation; records nothing.
    std::vector<char> optimizeDown(const std::vector<char>& board);

    bool isFirstMoveDone() const;
    bool isSecondMoveDone() const;
    char getFirstSign() const;
    // The recorded flips, in the order they are applied by optimizeUp.
    std::vector<const IBoardOperation*> getOperations() const;

private:
    void firstMoveStep(std::vector<char>& board);
    void secondMoveStep(std::vector<char>& board);
    void applySeries(std::vector<char>& board) const;
    // Creates a flip of type Flip, appends it to the series and applies it to the board.
    template <typename Flip>
    void record(std::vector<char>& board);

    bool firstMoveDone;
    bool secondMoveDone;
    char firstSign;
    std::vector<IBoardOperation*> operations;
};
