#include "players/Minimax.h"

#include <array>

#include "board/Common.h"

namespace minimax {
namespace {

constexpr unsigned kFull = 0x1FF;

constexpr std::array<bool, 512> makeWinTable() {
    std::array<bool, 512> table{};
    for (unsigned mask = 0; mask < 512; ++mask) {
        for (const auto& line : board::kLines) {
            const unsigned bits = (1u << line[0]) | (1u << line[1]) | (1u << line[2]);
            if ((mask & bits) == bits) table[mask] = true;
        }
    }
    return table;
}

constexpr std::array<bool, 512> kWins = makeWinTable();

// The search runs on two 9-bit masks, the searcher's cells and the opponent's, and allocates
// nothing per position; it visits the children in ascending cell order and draws in the same
// order as a search over StdState objects would. `kDraw` is false only for the solve, which
// must leave the random stream alone. The counter is a parameter pack, empty or one pointer,
// so that the search without it is compiled with no trace of it.

template <bool kDraw, typename... Counter>
int searchMax(unsigned own, unsigned other, Counter*... visited);
template <bool kDraw, typename... Counter>
int searchMin(unsigned own, unsigned other, Counter*... visited);

// Score of the child reached by the searcher's own move onto `cell`.
template <bool kDraw, typename... Counter>
inline int ownMoveScore(unsigned own, unsigned other, unsigned cell, Counter*... visited) {
    ((void)++*visited, ...);
    const unsigned next = own | cell;
    if (kWins[next]) return 1;
    if ((next | other) == kFull) return 0;
    return searchMin<kDraw>(next, other, visited...);
}

// Score of the child reached by the opponent's move onto `cell`.
template <bool kDraw, typename... Counter>
inline int otherMoveScore(unsigned own, unsigned other, unsigned cell, Counter*... visited) {
    ((void)++*visited, ...);
    const unsigned next = other | cell;
    if (kWins[next]) return -1;
    if ((own | next) == kFull) return 0;
    return searchMax<kDraw>(own, next, visited...);
}

// A non-terminal node: every child is searched, then one draw picks among the best, as at the
// top; below the top the pick itself is never used, so only the draw is made.
template <bool kDraw, typename... Counter>
int searchMax(unsigned own, unsigned other, Counter*... visited) {
    int best = -10;
    for (unsigned empty = kFull & ~(own | other); empty != 0; empty &= empty - 1) {
        const int score = ownMoveScore<kDraw>(own, other, empty & (0u - empty), visited...);
        if (score > best) best = score;
    }
    if (kDraw) rand15();
    return best;
}

template <bool kDraw, typename... Counter>
int searchMin(unsigned own, unsigned other, Counter*... visited) {
    int best = 10;
    for (unsigned empty = kFull & ~(own | other); empty != 0; empty &= empty - 1) {
        const int score = otherMoveScore<kDraw>(own, other, empty & (0u - empty), visited...);
        if (score < best) best = score;
    }
    if (kDraw) rand15();
    return best;
}

// The top of an open position: every child's score in ascending cell order, the best of them,
// and the mask of the cells that reach it (the candidates). The top draw is the caller's.
struct Top {
    int best;
    unsigned candidates;
};

template <bool kDraw, typename... Counter>
Top scoreChildren(unsigned own, unsigned other, bool maximizing, Counter*... visited) {
    int scores[9];
    int best = maximizing ? -10 : 10;
    for (unsigned i = 0; i < 9; ++i) {
        const unsigned cell = 1u << i;
        if ((own | other) & cell) continue;
        const int score = maximizing ? ownMoveScore<kDraw>(own, other, cell, visited...)
                                     : otherMoveScore<kDraw>(own, other, cell, visited...);
        if (maximizing ? score > best : score < best) best = score;
        scores[i] = score;
    }
    unsigned candidates = 0;
    for (unsigned i = 0; i < 9; ++i) {
        if (!((own | other) & (1u << i)) && scores[i] == best) candidates |= 1u << i;
    }
    return {best, candidates};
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

std::pair<int, char> search(StdState* state, bool maximizing, char ownSign,
                            std::uint64_t* visited) {
    if (visited) ++*visited;
    if (state->isTerminal()) {
        const int w = state->getWinner();
        return {board::outcomeFor(w, ownSign), static_cast<char>(-1)};
    }
    // The position is not over, so neither sign holds a line; below it only the side that has
    // just moved can complete one.
    const std::vector<char> cells = state->getBoard();
    unsigned own = 0;
    unsigned other = 0;
    for (unsigned i = 0; i < 9; ++i) {
        if (cells[i] == ownSign) {
            own |= 1u << i;
        } else if (cells[i] != 0) {
            other |= 1u << i;
        }
    }
    const Top top = visited ? scoreChildren<true>(own, other, maximizing, visited)
                            : scoreChildren<true>(own, other, maximizing);
    const int count = __builtin_popcount(top.candidates);
    return {top.best, nthCell(top.candidates, rndi(count - 1))};
}

void solve(SolvedTable& table) {
    for (unsigned id = 0; id < SolvedTable::kBoards; ++id) {
        unsigned marks[3] = {0, 0, 0};  // by cell content: empty, sign 1, sign 2
        const auto cells = board::cellsOf(id);
        for (unsigned i = 0; i < 9; ++i) marks[static_cast<int>(cells[i])] |= 1u << i;
        const bool full = (marks[1] | marks[2]) == kFull;
        // As StdState::getWinner: sign 2 is looked at first.
        const int winner = kWins[marks[2]] ? 2 : (kWins[marks[1]] ? 1 : 0);
        for (unsigned toMove = 1; toMove <= 2; ++toMove) {
            const unsigned index = id * 2 + (toMove - 1);
            if (winner != 0 || full) {
                table.values[index] =
                    static_cast<std::int8_t>(board::outcomeFor(winner, static_cast<int>(toMove)));
                table.best[index] = 0;
                continue;
            }
            const Top top =
                scoreChildren<false>(marks[toMove], marks[3 - toMove], /*maximizing=*/true);
            table.values[index] = static_cast<std::int8_t>(top.best);
            table.best[index] = static_cast<std::uint16_t>(top.candidates);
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

}  // namespace minimax
