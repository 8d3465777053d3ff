#include "players/Minimax.h"

#include <array>

#include "board/Common.h"

namespace minimax {
namespace {

constexpr unsigned kFull = board::kAllCells;
constexpr auto& kPowers = board::kCellWeights;

// The full search runs on two 9-bit masks, the searcher's cells and the opponent's, and
// allocates nothing per position; it visits the children in ascending cell order and draws in
// the same order as a search over StdState objects would. The counter is a parameter pack,
// empty or one pointer, so that the search without it is compiled with no trace of it.

template <typename... Counter>
int searchMax(unsigned own, unsigned other, Counter*... visited);
template <typename... Counter>
int searchMin(unsigned own, unsigned other, Counter*... visited);

// Score of the child reached by the searcher's own move onto `cell`.
template <typename... Counter>
inline int ownMoveScore(unsigned own, unsigned other, unsigned cell, Counter*... visited) {
    ((void)++*visited, ...);
    const unsigned next = own | cell;
    if (board::holdsLine(next)) return 1;
    if ((next | other) == kFull) return 0;
    return searchMin(next, other, visited...);
}

// Score of the child reached by the opponent's move onto `cell`.
template <typename... Counter>
inline int otherMoveScore(unsigned own, unsigned other, unsigned cell, Counter*... visited) {
    ((void)++*visited, ...);
    const unsigned next = other | cell;
    if (board::holdsLine(next)) return -1;
    if ((own | next) == kFull) return 0;
    return searchMax(own, next, visited...);
}

// A non-terminal node: every child is searched, then one draw picks among the best, as at the
// top; below the top the pick itself is never used, so only the draw is made.
template <typename... Counter>
int searchMax(unsigned own, unsigned other, Counter*... visited) {
    int best = -10;
    for (unsigned empty = kFull & ~(own | other); empty != 0; empty &= empty - 1) {
        const int score = ownMoveScore(own, other, empty & (0u - empty), visited...);
        if (score > best) best = score;
    }
    rand15();
    return best;
}

template <typename... Counter>
int searchMin(unsigned own, unsigned other, Counter*... visited) {
    int best = 10;
    for (unsigned empty = kFull & ~(own | other); empty != 0; empty &= empty - 1) {
        const int score = otherMoveScore(own, other, empty & (0u - empty), visited...);
        if (score < best) best = score;
    }
    rand15();
    return best;
}

// The top of an open position: every child's score in ascending cell order, the best of them,
// and the mask of the cells that reach it (the candidates). The top draw is the caller's.
struct Top {
    int best;
    unsigned candidates;
};

template <typename... Counter>
Top scoreChildren(unsigned own, unsigned other, bool maximizing, Counter*... visited) {
    int scores[9];
    int best = maximizing ? -10 : 10;
    for (unsigned i = 0; i < 9; ++i) {
        const unsigned cell = 1u << i;
        if ((own | other) & cell) continue;
        const int score = maximizing ? ownMoveScore(own, other, cell, visited...)
                                     : otherMoveScore(own, other, cell, visited...);
        if (maximizing ? score > best : score < best) best = score;
        scores[i] = score;
    }
    unsigned candidates = 0;
    for (unsigned i = 0; i < 9; ++i) {
        if (!((own | other) & (1u << i)) && scores[i] == best) candidates |= 1u << i;
    }
    return {best, candidates};
}

// The searcher's and the opponent's cells of a position that is not over.
struct Marks {
    unsigned own = 0;
    unsigned other = 0;
};

Marks marksOf(const std::vector<char>& cells, char ownSign) {
    Marks m;
    for (unsigned i = 0; i < 9; ++i) {
        if (cells[i] == ownSign) {
            m.own |= 1u << i;
        } else if (cells[i] != 0) {
            m.other |= 1u << i;
        }
    }
    return m;
}

// Index of a position in the table.
unsigned slot(const std::vector<char>& cells, char toMove) {
    return board::boardId(cells) * 2 + static_cast<unsigned>(toMove - 1);
}

}  // namespace

char nthCell(unsigned mask, int k) {
    for (; k > 0; --k) mask &= mask - 1;
    return static_cast<char>(__builtin_ctz(mask));
}

std::pair<int, char> fullSearch(StdState* state, bool maximizing, char ownSign,
                                std::uint64_t* visited) {
    if (visited) ++*visited;
    if (state->isTerminal()) {
        const int w = state->getWinner();
        return {board::outcomeFor(w, ownSign), static_cast<char>(-1)};
    }
    // The position is not over, so neither sign holds a line; below it only the side that has
    // just moved can complete one.
    const Marks m = marksOf(state->getBoard(), ownSign);
    const Top top = visited ? scoreChildren(m.own, m.other, maximizing, visited)
                            : scoreChildren(m.own, m.other, maximizing);
    const int count = __builtin_popcount(top.candidates);
    return {top.best, nthCell(top.candidates, rndi(count - 1))};
}

std::pair<int, char> search(StdState* state, bool maximizing, char ownSign) {
    if (state->isTerminal()) {
        const int w = state->getWinner();
        return {board::outcomeFor(w, ownSign), static_cast<char>(-1)};
    }
    const Marks m = marksOf(state->getBoard(), ownSign);
    // Cells that are neither 0, 1 nor 2, or a searcher's sign that is neither sign, can make
    // the masks a position the solved game does not hold; the tree is walked for those.
    if (board::holdsLine(m.own) || board::holdsLine(m.other) || (m.own | m.other) == kFull) {
        return fullSearch(state, maximizing, ownSign);
    }
    // The same position with the searcher's cells as sign 1 and the opponent's as sign 2.
    unsigned id = 0;
    for (unsigned i = 0; i < 9; ++i) {
        if (m.own & (1u << i)) id += kPowers[i];
        if (m.other & (1u << i)) id += 2 * kPowers[i];
    }
    const unsigned index = id * 2 + (maximizing ? 0 : 1);
    const SolvedTable& table = solved();
    // The full search's draws below the top come first, its own draw last.
    skipDraws(table.draws[index] - 1);
    const unsigned candidates = table.best[index];
    const int value = table.values[index];
    const int k = rndi(__builtin_popcount(candidates) - 1);
    return {maximizing ? value : -value, nthCell(candidates, k)};
}

void solve(SolvedTable& table) {
    // From the fullest boards down: a child holds one mark more, so a larger id, and is solved
    // before its parent. Negamax: a child's value for its side to move is the parent mover's
    // score of that move with the sign turned.
    for (unsigned id = SolvedTable::kBoards; id-- > 0;) {
        unsigned marks[3] = {0, 0, 0};  // by cell content: empty, sign 1, sign 2
        const auto cells = board::cellsOf(id);
        for (unsigned i = 0; i < 9; ++i) marks[static_cast<int>(cells[i])] |= 1u << i;
        const bool full = (marks[1] | marks[2]) == kFull;
        // As StdState::getWinner: sign 2 is looked at first.
        const int winner = board::holdsLine(marks[2]) ? 2 : (board::holdsLine(marks[1]) ? 1 : 0);
        for (unsigned toMove = 1; toMove <= 2; ++toMove) {
            const unsigned index = id * 2 + (toMove - 1);
            if (winner != 0 || full) {
                table.values[index] =
                    static_cast<std::int8_t>(board::outcomeFor(winner, static_cast<int>(toMove)));
                table.best[index] = 0;
                table.draws[index] = 0;
                continue;
            }
            int best = -10;
            unsigned candidates = 0;
            std::uint32_t draws = 1;
            for (unsigned i = 0; i < 9; ++i) {
                if (!(marks[0] & (1u << i))) continue;
                const unsigned child = (id + toMove * kPowers[i]) * 2 + (2 - toMove);
                const int score = -table.values[child];
                draws += table.draws[child];
                if (score > best) {
                    best = score;
                    candidates = 0;
                }
                if (score == best) candidates |= 1u << i;
            }
            table.values[index] = static_cast<std::int8_t>(best);
            table.best[index] = static_cast<std::uint16_t>(candidates);
            table.draws[index] = draws;
        }
    }
}

const SolvedTable& solved() {
    static SolvedTable table;
    static const bool built = (solve(table), true);
    (void)built;
    return table;
}

int value(const std::vector<char>& cells, char toMove) {
    return solved().values[slot(cells, toMove)];
}

unsigned bestMoves(const std::vector<char>& cells, char toMove) {
    return solved().best[slot(cells, toMove)];
}

std::uint32_t draws(const std::vector<char>& cells, char toMove) {
    return solved().draws[slot(cells, toMove)];
}

}  // namespace minimax
