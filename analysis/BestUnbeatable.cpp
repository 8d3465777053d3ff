/*
 * Solves tic-tac-toe boards by backward induction and compares a policy's moves with the result.
 * The first query of any kind builds one process-wide table holding an entry for each board with
 * either side to move; queries after that are lookups. Entries hold raw counts rather than
 * probabilities, and partsOf gives the denominator that turns them into odds or shares. givingAway
 * takes the positions a search has recorded, asks the policy for its move in each and keeps those
 * whose move is missing from the table's mask. The print functions only lay out such results.
 */
#include "analysis/BestUnbeatable.h"

#include <array>
#include <cstdio>
#include <string>

#include "board/StdState.h"
#include "learning/Learning.h"
#include "players/Minimax.h"

namespace bestunbeatable {

namespace {

// Wins, draws and losses of a position in whole parts.
struct Counts {
    // For a solved position the three add up to partsOf of that position, so a count means
    // something only together with that total.
    std::uint32_t wins = 0, draws = 0, losses = 0;
    // The lexicographic order of the header: more wins, then more draws.
    bool better(const Counts& other) const {
        // Strict, so equal counts are better in neither direction; solve relies on this to detect
        // ties. Losses need no comparison, because the moves of one position share the same total.
        // For example 5 wins, 2 draws beats 5 wins, 1 draw, but loses to 6 wins, 0 draws.
        return wins != other.wins ? wins > other.wins : draws > other.draws;
    }
};

// What the search keeps of a position: the best unbeatable play from it and the best response
// to the uniform opponent, and for the policy to move the best unbeatable moves.
struct Entry {
    Counts unbeatable, response;
    // Bit i stands for cell i. It stays 0 where the game is over and where the opponent is to
    // move.
    unsigned moves = 0;
    bool solved = false;
};

// The product of the opponent's choice counts from a position to a full board: its moves come
// with `free` free cells and every second count below.
std::uint32_t partsOf(std::size_t free, bool policyToMove) {
    // With 9 free cells the product is 8*6*4*2 = 384 when the policy moves first and 9*7*5*3*1 =
    // 945 when the opponent does.
    std::uint32_t parts = 1;
    // The count is made signed first: on a full board with the policy to move n starts at -1, the
    // loop is skipped and the result is 1.
    for (int n = static_cast<int>(free) - (policyToMove ? 1 : 0); n >= 1; n -= 2) {
        parts *= static_cast<std::uint32_t>(n);
    }
    return parts;
}

// Memoized recursion over boards. at solves on demand and needs a mutable board to try moves on;
// solvedAt only reads, so it is meaningful only for entries that at has already filled.
class Solver {
public:
    // Two entries per board id, one for each side to move. The vector never grows afterwards, so
    // the references that at returns stay valid while the recursion fills other entries.
    Solver() : entries(2 * board::kBoardIds) {}

    // Solves the position and every one below it that is not solved yet.
    const Entry& at(Cells& cells, bool policyToMove) {
        Entry& entry = entries[2 * board::boardId(cells) + (policyToMove ? 0 : 1)];
        if (!entry.solved) solve(cells, policyToMove, entry);
        return entry;
    }

    const Entry& solvedAt(unsigned int id, bool policyToMove) const {
        return entries[2 * id + (policyToMove ? 0 : 1)];
    }

private:
    void solve(Cells& cells, bool policyToMove, Entry& entry) {
        // Marking the entry before it is filled is harmless, since each recursive call works on a
        // board with one more sign and cannot come back to this one.
        entry.solved = true;
        const std::vector<char> free = board::freeCells(cells);
        const std::uint32_t parts = partsOf(free.size(), policyToMove);
        const bool policyWon = board::signWins(cells, learning::kAgentSign);
        const bool opponentWon = board::signWins(cells, learning::kOpponentSign);
        // A game that ends early takes the whole weight of the play that can no longer happen. If
        // the policy has won with 4 free cells and the opponent to move, all 4*2 = 8 parts are
        // wins, which keeps the totals of sibling moves equal.
        if (policyWon || opponentWon || free.empty()) {
            // A line on a full board is a win, not a draw.
            Counts counts;
            (policyWon ? counts.wins : (opponentWon ? counts.losses : counts.draws)) = parts;
            entry.unbeatable = entry.response = counts;
            return;
        }
        if (!policyToMove) {
            // Summing is the mean over equally likely moves without the division. With 2 free
            // cells each child has 1 part, and the two sums add up to the 2 parts of this
            // position.
            for (const char cell : free) {
                cells[cell] = learning::kOpponentSign;
                const Entry& next = at(cells, /*policyToMove=*/true);
                // One board serves the whole recursion, so each trial move has to be taken back
                // before the next one.
                cells[cell] = 0;
                add(entry.unbeatable, next.unbeatable);
                add(entry.response, next.response);
            }
            return;
        }
        // Taken before any trial move, as the yardstick that a move has to match to count as
        // unbeatable.
        const int value = minimax::value(cells, learning::kAgentSign);
        bool any = false, anyResponse = false;
        for (const char cell : free) {
            cells[cell] = learning::kAgentSign;
            const Entry& next = at(cells, /*policyToMove=*/false);
            // Evaluated while the trial move is still on the board. The opponent is to move there,
            // so the value is from its side and has to be negated.
            const bool keeps = -minimax::value(cells, learning::kOpponentSign) == value;
            cells[cell] = 0;
            // The best response ignores the minimax value and therefore comes before the filter
            // below.
            if (!anyResponse || next.response.better(entry.response)) {
                entry.response = next.response;
                anyResponse = true;
            }
            if (!keeps) continue;
            if (!any || next.unbeatable.better(entry.unbeatable)) {
                entry.unbeatable = next.unbeatable;
                // A strictly better move makes the cells collected so far obsolete.
                entry.moves = 0;
                any = true;
            }
            // The entry is now at least as good as this move, so "not better" means equal: the bit
            // is set for a new best and for each tie. Moves with 6, 8 and 8 wins, draws being
            // equal, leave the bits of the last two.
            if (!entry.unbeatable.better(next.unbeatable)) entry.moves |= 1u << cell;
        }
    }

    static void add(Counts& sum, const Counts& part) {
        sum.wins += part.wins;
        sum.draws += part.draws;
        sum.losses += part.losses;
    }

    std::vector<Entry> entries;
};

// Every board with either side to move, solved once per process on first use (a static
// local: safe from any thread), boards no game reaches included; later lookups only read.
const Solver& solver() {
    static const Solver whole = [] {
        Solver made;
        for (unsigned int id = 0; id < board::kBoardIds; ++id) {
            const std::array<char, board::kCells> cells = board::cellsOf(id);
            Cells board(cells.begin(), cells.end());
            // Many boards were already solved below an earlier one, and at then returns at once.
            made.at(board, true);
            made.at(board, false);
        }
        return made;
    }();
    return whole;
}

const Entry& entryOf(const Cells& cells, bool policyToMove) {
    return solver().solvedAt(board::boardId(cells), policyToMove);
}

exact::Shares sharesOf(const Counts& c, bool policyFirst) {
    exact::Shares s;
    s.wins = c.wins;
    s.draws = c.draws;
    s.losses = c.losses;
    // The total has to be that of the empty board for the same seat as the counts: 384 moving
    // first, 945 moving second.
    s.total = partsOf(board::kCells, policyFirst);
    return s;
}

// Holds for positions with the policy to move: equal numbers of signs mean that it opened, one
// more sign of the opponent that the opponent did.
bool openedByPolicy(const Cells& cells) {
    int own = 0, other = 0;
    for (const char c : cells) {
        own += c == learning::kAgentSign;
        other += c == learning::kOpponentSign;
    }
    return own == other;
}

std::string percentText(double percent) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f %%", percent);
    return text;
}

// Text already at or beyond the width comes back whole, so a long entry shifts the columns after
// it instead of being cut.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string cellsText(unsigned mask) {
    std::string text;
    for (int cell = 0; cell < board::kCells; ++cell) {
        if (!(mask & (1u << cell))) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(cell);
    }
    return text;
}

}  // namespace

unsigned bestMoves(const Cells& cells) { return entryOf(cells, true).moves; }

Odds bestWins(const Cells& cells) {
    return {entryOf(cells, true).unbeatable.wins,
            partsOf(board::freeCells(cells).size(), /*policyToMove=*/true)};
}

// `move` is taken to be a free cell. The parts equal those of bestWins before the move, so the two
// odds compare directly: 5 free cells give 4*2 there, and the 4 left after the move give 4*2 here.
Odds winsAfter(const Cells& cells, int move) {
    Cells next = cells;
    next[move] = learning::kAgentSign;
    return {entryOf(next, false).unbeatable.wins,
            partsOf(board::freeCells(next).size(), /*policyToMove=*/false)};
}

exact::Shares best(bool policyFirst) {
    return sharesOf(entryOf(board::emptyBoard(), policyFirst).unbeatable, policyFirst);
}

exact::Shares bestResponse(bool policyFirst) {
    return sharesOf(entryOf(board::emptyBoard(), policyFirst).response, policyFirst);
}

std::vector<Place> givingAway(analysis::FrozenPolicy& policy) {
    exact::Search search(policy);
    // The verdict is dropped; the call is needed because it fills search.reached(), which is empty
    // until then.
    exact::judgeBothSeats(search);
    return givingAway(policy, search);
}

std::vector<Place> givingAway(analysis::FrozenPolicy& policy, const exact::Search& search) {
    std::vector<Place> found;
    for (const auto& [id, cells] : search.reached()) {
        const unsigned best = bestMoves(cells);
        StdState state(cells);
        const int move = policy.getAction(&state);
        // A move that ties for the best has its bit set too and is not reported.
        if (best & (1u << move)) continue;
        found.push_back({id, cells, move, exact::valueOfMove(cells, move), winsAfter(cells, move),
                         bestWins(cells), best, openedByPolicy(cells), policy.table().trained(id)});
    }
    return found;
}

std::size_t fromSeat(const std::vector<Place>& found, bool policyFirst) {
    std::size_t count = 0;
    for (const Place& p : found) count += p.policyFirst == policyFirst;
    return count;
}

void printBeside(std::ostream& out, const exact::Shares& first, const exact::Shares& second,
                 const std::vector<Place>& found) {
    out << "wins against it beside the best an unbeatable player has:\n";
    for (const bool policyFirst : {true, false}) {
        const exact::Shares& s = policyFirst ? first : second;
        const exact::Shares top = best(policyFirst);
        const std::size_t away = fromSeat(found, policyFirst);
        out << (policyFirst ? "  moving first " : "  moving second ")
            << percentText(s.percent(s.wins)) << " (best unbeatable "
            << percentText(top.percent(top.wins)) << "): " << away
            << (away == 1 ? " position gives" : " positions give") << " wins away\n";
    }
}

void printBeside(std::ostream& out, analysis::FrozenPolicy& policy) {
    printBeside(out, exact::againstRandom(policy, true), exact::againstRandom(policy, false),
                givingAway(policy));
}

void print(std::ostream& out, const std::vector<Place>& found) {
    out << "giving wins away (reached positions, its move not a best unbeatable one): "
        << found.size() << "\n";
    if (found.empty()) return;
    out << "wins: the chance to win against random play, best unbeatable moves after it\n"
        << "  board  picture      move      wins      best moves         wins      trained\n";
    for (const Place& p : found) {
        char head[32];
        std::snprintf(head, sizeof head, "  %5u  %s  ", p.id,
                      board::compactPicture(p.cells).c_str());
        const std::string move =
            std::to_string(p.move) + " (" + exact::outcomeText(p.moveValue) + ")";
        // The widths fit the longest entries: "4 (loss)" and "100.00 %" take 8 characters, all
        // nine cells with blanks between them 17.
        out << head << padded(move, 8) << "  " << padded(percentText(p.moveWins.percent()), 8)
            << "  " << padded(cellsText(p.bestMoves), 17) << "  "
            << padded(percentText(p.best.percent()), 8) << "  " << (p.trained ? "yes" : "no")
            << "\n";
    }
}

}  // namespace bestunbeatable
