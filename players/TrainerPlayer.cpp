#include "players/TrainerPlayer.h"

#include <array>

#include "board/Common.h"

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

int searchMax(unsigned own, unsigned other);
int searchMin(unsigned own, unsigned other);

// Score of the child reached by the searcher's own move onto `cell`.
inline int ownMoveScore(unsigned own, unsigned other, unsigned cell) {
    const unsigned next = own | cell;
    if (kWins[next]) return 1;
    if ((next | other) == kFull) return 0;
    return searchMin(next, other);
}

// Score of the child reached by the opponent's move onto `cell`.
inline int otherMoveScore(unsigned own, unsigned other, unsigned cell) {
    const unsigned next = other | cell;
    if (kWins[next]) return -1;
    if ((own | next) == kFull) return 0;
    return searchMax(own, next);
}

// A non-terminal node: every child is searched, then one draw picks among the best, as at the
// top; below the top the pick itself is never used, so only the draw is made.
int searchMax(unsigned own, unsigned other) {
    int best = -10;
    for (unsigned empty = kFull & ~(own | other); empty != 0; empty &= empty - 1) {
        const int score = ownMoveScore(own, other, empty & (0u - empty));
        if (score > best) best = score;
    }
    rand15();
    return best;
}

int searchMin(unsigned own, unsigned other) {
    int best = 10;
    for (unsigned empty = kFull & ~(own | other); empty != 0; empty &= empty - 1) {
        const int score = otherMoveScore(own, other, empty & (0u - empty));
        if (score < best) best = score;
    }
    rand15();
    return best;
}

}  // namespace

TrainerPlayer::TrainerPlayer(std::string name, int sign) : FixedPlayer(std::move(name), sign) {}

char TrainerPlayer::getAction(IState* state) {
    StdState copy(state->getBoard());
    const char own = getSign();
    const char other = own == 2 ? 1 : 2;
    return funMax_min(&copy, /*maximizing=*/true, own, other).second;
}

std::pair<int, char> TrainerPlayer::funMax_min(StdState* state, bool maximizing, char ownSign,
                                               char otherSign) {
    if (state->isTerminal()) {
        const int w = state->getWinner();
        return {w == 0 ? 0 : (w == ownSign ? 1 : -1), static_cast<char>(-1)};
    }
    // The position is not over, so neither sign holds a line; below it only the side that has
    // just moved can complete one. Every mark that is not the searcher's is the opponent's, so
    // the opponent's sign itself is never needed.
    (void)otherSign;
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

    char actions[9];
    int scores[9];
    int count = 0;
    int best = maximizing ? -10 : 10;
    for (unsigned i = 0; i < 9; ++i) {
        const unsigned cell = 1u << i;
        if ((own | other) & cell) continue;
        const int score =
            maximizing ? ownMoveScore(own, other, cell) : otherMoveScore(own, other, cell);
        if (maximizing ? score > best : score < best) best = score;
        actions[count] = static_cast<char>(i);
        scores[count] = score;
        ++count;
    }

    char candidates[9];
    int c = 0;
    for (int k = 0; k < count; ++k) {
        if (scores[k] == best) candidates[c++] = actions[k];
    }
    return {best, candidates[rndi(c - 1)]};
}
