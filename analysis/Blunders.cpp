/*
 * Lists the reached positions where a policy's move falls short of the minimax value. An
 * exact::Search over both seats supplies the positions, and a second walk, in which the opponent
 * plays only minimax-best moves, marks those that a perfect opponent can reach. findSuboptimal
 * joins the two into rows, and find narrows these to moves that turn a position not yet lost into
 * a loss. The two print functions share the heading, the leading columns and the trailing notes.
 */
#include "analysis/Blunders.h"

#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "analysis/Exact.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "players/Minimax.h"

namespace blunders {

namespace {

using Cells = std::vector<char>;

// The positions, policy to move, reached when the opponent picks only among its best moves.
void walkPerfect(analysis::FrozenPolicy& policy, const Cells& cells, bool policyToMove,
                 std::set<unsigned int>& reached) {
    // A finished game is neither recorded nor walked further, so the set holds only positions
    // where the policy still has a move to make.
    StdState state(cells);
    if (state.isTerminal()) return;
    Cells next = cells;
    if (policyToMove) {
        // Different move orders meet in the same position. The policy's answer depends on the
        // position alone, so a second visit would add nothing and the walk stops.
        if (!reached.insert(state.getBoardId()).second) return;
        next[policy.getAction(&state)] = learning::kAgentSign;
        walkPerfect(policy, next, false, reached);
        return;
    }
    // All moves of equal best value are followed, not just one, so the set covers each way a
    // perfect opponent may choose.
    const unsigned best = minimax::bestMoves(cells, learning::kOpponentSign);
    for (int cell = 0; cell < 9; ++cell) {
        if (!(best & (1u << cell))) continue;
        next[cell] = learning::kOpponentSign;
        walkPerfect(policy, next, true, reached);
        // The copy is reused for the next candidate, so the cell is cleared again.
        next[cell] = 0;
    }
}

// "2 4 8": the cells of a move mask in ascending order.
std::string cellsText(unsigned mask) {
    std::string text;
    for (int cell = 0; cell < 9; ++cell) {
        if (!(mask & (1u << cell))) continue;
        if (!text.empty()) text += ' ';
        text += std::to_string(cell);
    }
    return text;
}

// The two notes of a row, under the key that keyed() prints.
std::string trail(const Blunder& b) {
    // Both strings are 9 characters long, which puts the second note under "perfect" in the
    // headings.
    return std::string(b.trained ? "yes      " : "no       ") +
           (b.perfectLeadsThere ? "yes" : "no");
}

// The heading, then, when there is a row, the key of its notes and the columns' names: each
// row fits 80 columns, whatever the board and however many best moves.
void heading(std::ostream& out, const std::string& what, std::size_t count, const char* columns) {
    out << what << ": " << count << "\n";
    if (count == 0) return;
    out << "trained: a value was learned there; perfect: a perfect opponent can lead there\n"
        << columns << "\n";
}

// "  board  picture      ": the row's first two columns.
std::string named(const Blunder& b) {
    char text[32];
    std::snprintf(text, sizeof text, "  %5u  %s  ", b.id, board::compactPicture(b.cells).c_str());
    return text;
}

// "text" padded with blanks to `width` columns.
std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

}  // namespace

std::vector<Blunder> findSuboptimal(analysis::FrozenPolicy& policy) {
    // The search knows nothing until worst has run, and both calls are needed to cover both seats.
    // The line of play they append to is not used here.
    exact::Search search(policy);
    std::vector<int> line;
    search.worst(board::emptyBoard(), /*policyToMove=*/true, line);
    search.worst(board::emptyBoard(), /*policyToMove=*/false, line);
    std::set<unsigned int> perfect;
    // Both walks fill one set. With the policy to move, the seats differ in whether the signs are
    // equal in number, so neither walk cuts the other short.
    walkPerfect(policy, board::emptyBoard(), true, perfect);
    walkPerfect(policy, board::emptyBoard(), false, perfect);

    std::vector<Blunder> found;
    // The ids come from an ordered set, which gives the rows their ascending order. Each
    // suboptimal id was recorded as reached first, so the lookup with at() finds it.
    for (const unsigned int id : search.suboptimalIds()) {
        const Cells& cells = search.reached().at(id);
        StdState state(cells);
        const int move = policy.getAction(&state);
        found.push_back({id, cells, move, exact::valueOfMove(cells, move),
                         minimax::value(cells, learning::kAgentSign),
                         minimax::bestMoves(cells, learning::kAgentSign),
                         policy.table().trained(id), perfect.count(id) > 0});
    }
    return found;
}

std::vector<Blunder> find(analysis::FrozenPolicy& policy) {
    std::vector<Blunder> found;
    for (Blunder& b : findSuboptimal(policy)) {
        // A win reduced to a draw (1 to 0) is left out, while 1 to -1 and 0 to -1 are kept.
        if (b.moveValue < 0 && b.bestValue >= 0) found.push_back(std::move(b));
    }
    return found;
}

void print(std::ostream& out, const std::vector<Blunder>& found) {
    heading(out, "blunders (reached positions where its move loses by force, another not)",
            found.size(), "  board  picture      move  trained  perfect");
    for (const Blunder& b : found) {
        out << named(b) << padded(std::to_string(b.move), 4) << "  " << trail(b) << "\n";
    }
}

void printSuboptimal(std::ostream& out, const std::vector<Blunder>& found) {
    heading(out, "not minimax-optimal (reached positions where a better move exists)", found.size(),
            "  board  picture      move      best moves          trained  perfect");
    for (const Blunder& b : found) {
        // The longest text, such as "4 (loss)", fills the 8 columns exactly. Best moves that need
        // more than 18 push the notes to the right.
        const std::string move =
            std::to_string(b.move) + " (" + exact::outcomeText(b.moveValue) + ")";
        const std::string best =
            cellsText(b.bestMoves) + " (" + exact::outcomeText(b.bestValue) + ")";
        out << named(b) << padded(move, 8) << "  " << padded(best, 18) << "  " << trail(b) << "\n";
    }
}

}  // namespace blunders
