#include "analysis/Blunders.h"

#include <set>
#include <string>
#include <utility>

#include "analysis/Exact.h"
#include "board/StdState.h"
#include "players/Minimax.h"

namespace blunders {

namespace {

using Cells = std::vector<char>;

// The positions, policy to move, reached when the opponent picks only among its best moves.
void walkPerfect(FrozenPolicy& policy, const Cells& cells, bool policyToMove,
                 std::set<unsigned int>& reached) {
    StdState state(cells);
    if (state.isTerminal()) return;
    Cells next = cells;
    if (policyToMove) {
        if (!reached.insert(state.getBoardId()).second) return;
        next[policy.getAction(&state)] = kPolicySign;
        walkPerfect(policy, next, false, reached);
        return;
    }
    const unsigned best = minimax::bestMoves(cells, kOpponentSign);
    for (int cell = 0; cell < 9; ++cell) {
        if (!(best & (1u << cell))) continue;
        next[cell] = kOpponentSign;
        walkPerfect(policy, next, true, reached);
        next[cell] = 0;
    }
}

std::string drawn(const Cells& cells) {
    std::string text;
    for (int i = 0; i < 9; ++i) {
        if (i && i % 3 == 0) text += '/';
        text += cells[i] == 0 ? '.' : board::signLetter(cells[i]);
    }
    return text;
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

std::string trail(const Blunder& b) {
    return std::string("trained: ") + (b.trained ? "yes" : "no") +
           ", a perfect opponent leads there: " + (b.perfectLeadsThere ? "yes" : "no");
}

}  // namespace

std::vector<Blunder> findSuboptimal(FrozenPolicy& policy) {
    exact::Search search(policy);
    std::vector<int> line;
    search.worst(board::emptyBoard(), /*policyToMove=*/true, line);
    search.worst(board::emptyBoard(), /*policyToMove=*/false, line);
    std::set<unsigned int> perfect;
    walkPerfect(policy, board::emptyBoard(), true, perfect);
    walkPerfect(policy, board::emptyBoard(), false, perfect);

    std::vector<Blunder> found;
    for (const unsigned int id : search.suboptimalIds()) {
        const Cells& cells = search.reached().at(id);
        StdState state(cells);
        const int move = policy.getAction(&state);
        found.push_back({id, cells, move, exact::valueOfMove(cells, move),
                         minimax::value(cells, kPolicySign), minimax::bestMoves(cells, kPolicySign),
                         policy.table().trained(id), perfect.count(id) > 0});
    }
    return found;
}

std::vector<Blunder> find(FrozenPolicy& policy) {
    std::vector<Blunder> found;
    for (Blunder& b : findSuboptimal(policy)) {
        if (b.moveValue < 0 && b.bestValue >= 0) found.push_back(std::move(b));
    }
    return found;
}

void print(std::ostream& out, const std::vector<Blunder>& found) {
    out << "blunders (reached positions where its move loses by force and another does not): "
        << found.size() << "\n";
    for (const Blunder& b : found) {
        out << "  board " << b.id << " (" << drawn(b.cells) << "): move " << b.move << ", "
            << trail(b) << "\n";
    }
}

void printSuboptimal(std::ostream& out, const std::vector<Blunder>& found) {
    out << "not minimax-optimal (reached positions where its move is worse than the best): "
        << found.size() << "\n";
    for (const Blunder& b : found) {
        out << "  board " << b.id << " (" << drawn(b.cells) << "): move " << b.move << " ("
            << exact::outcomeText(b.moveValue) << "), best " << cellsText(b.bestMoves) << " ("
            << exact::outcomeText(b.bestValue) << "), " << trail(b) << "\n";
    }
}

}  // namespace blunders
