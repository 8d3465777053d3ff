#include "analysis/Blunders.h"

#include <set>

#include "analysis/Exact.h"
#include "board/StdState.h"
#include "learning/Table.h"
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

}  // namespace

std::vector<Blunder> find(FrozenPolicy& policy) {
    exact::Search search(policy);
    std::vector<int> line;
    search.worst(board::emptyBoard(), /*policyToMove=*/true, line);
    search.worst(board::emptyBoard(), /*policyToMove=*/false, line);
    std::set<unsigned int> perfect;
    walkPerfect(policy, board::emptyBoard(), true, perfect);
    walkPerfect(policy, board::emptyBoard(), false, perfect);

    std::vector<Blunder> found;
    for (const auto& [id, cells] : search.reached()) {
        if (minimax::value(cells, kPolicySign) < 0) continue;  // every move loses
        StdState state(cells);
        const int move = policy.getAction(&state);
        if (exact::valueOfMove(cells, move) >= 0) continue;
        found.push_back({id, cells, move, table::trained(id), perfect.count(id) > 0});
    }
    return found;
}

void print(std::ostream& out, const std::vector<Blunder>& found) {
    out << "blunders (reached positions where its move loses by force and another does not): "
        << found.size() << "\n";
    for (const Blunder& b : found) {
        out << "  board " << b.id << " (" << drawn(b.cells) << "): move " << b.move
            << ", trained: " << (b.trained ? "yes" : "no")
            << ", a perfect opponent leads there: " << (b.perfectLeadsThere ? "yes" : "no") << "\n";
    }
}

}  // namespace blunders
