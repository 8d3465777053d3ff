/*
 * Plays a policy through the game tree in three ways: against each opponent reply for the worst
 * outcome, against a uniformly random opponent for exact weights, and once more to collect the
 * replies that keep it losing. In all of them the policy contributes one move per position and
 * only the opponent's turns branch. Search also records each position it meets with the policy to
 * move, and its counts grow with each call of worst. Outcomes are from the policy's side, whereas
 * minimax values belong to the side to move and may need negating.
 */
#include "analysis/Exact.h"

#include <cstdio>
#include <string>

#include "base/Numbers.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "players/Minimax.h"

namespace exact {

namespace {

// An outcome from the policy's side: -1 loss, 0 draw, 1 win.
int outcomeOf(StdState& state) {
    return board::outcomeFor(state.getWinner(), learning::kAgentSign);
}

Cells with(const Cells& cells, int cell, char sign) {
    Cells next = cells;
    next[cell] = sign;
    return next;
}

void countRandom(analysis::FrozenPolicy& policy, const Cells& cells, bool policyToMove,
                 std::uint64_t weight, Shares& shares) {
    StdState state(cells);
    if (state.isTerminal()) {
        // An early end keeps the undivided weight, which stands for all the continuations that
        // were not played. Positions are not merged, so one reached by several move orders adds
        // its weight for each.
        const int outcome = outcomeOf(state);
        (outcome > 0 ? shares.wins : (outcome == 0 ? shares.draws : shares.losses)) += weight;
        return;
    }
    if (policyToMove) {
        const int move = policy.getAction(&state);
        countRandom(policy, with(cells, move, learning::kAgentSign), false, weight, shares);
        return;
    }
    const std::vector<char> free = state.getActionsAvailable();
    for (char cell : free) {
        // The division leaves no remainder, because the starting weight is the product of these
        // very counts: 384 goes to 48, 8, 2 and 1, and 945 to 105, 15, 3, 1 and 1.
        countRandom(policy, with(cells, cell, learning::kOpponentSign), true, weight / free.size(),
                    shares);
    }
}

// The policy's worst outcome from `cells`, the opponent to move, over every line of play;
// records the refuting moves of each position where it is a loss.
int refute(analysis::FrozenPolicy& policy, const Cells& cells, std::map<unsigned int, int>& worst,
           std::map<unsigned int, unsigned>& found) {
    const unsigned int id = board::boardId(cells);
    const auto known = worst.find(id);
    // The opponent is to move in each position stored here, so the board id alone is a sufficient
    // key.
    if (known != worst.end()) return known->second;
    // Indexed by cell; only free cells are filled, and only those are read below.
    int outcomes[board::kCells];
    // Above every outcome, so the first reply replaces it. Finished games are never passed in, so
    // at least one cell is free.
    int result = 2;
    for (const char cell : board::freeCells(cells)) {
        const Cells next = with(cells, cell, learning::kOpponentSign);
        StdState state(next);
        int outcome = 0;
        if (state.isTerminal()) {
            outcome = outcomeOf(state);
        } else {
            // The policy's answer is played in the same step, which brings the recursion back to a
            // position with the opponent to move.
            const Cells answered = with(next, policy.getAction(&state), learning::kAgentSign);
            StdState after(answered);
            outcome =
                after.isTerminal() ? outcomeOf(after) : refute(policy, answered, worst, found);
        }
        outcomes[static_cast<int>(cell)] = outcome;
        if (outcome < result) result = outcome;
    }
    if (result < 0) {
        unsigned moves = 0;
        for (const char cell : board::freeCells(cells)) {
            if (outcomes[static_cast<int>(cell)] == result) moves |= 1u << cell;
        }
        const unsigned best = moves & minimax::bestMoves(cells, learning::kOpponentSign);
        // The policy may fail only after replies that minimax ranks lower; the intersection is
        // then empty and all refuting moves stay. With refuting cells 2 and 6, best cells 6 and 8
        // leave 6, while best cell 8 alone leaves both.
        found[id] = best != 0 ? best : moves;
    }
    worst[id] = result;
    return result;
}

}  // namespace

const char* outcomeText(int outcome) {
    return outcome > 0 ? "win" : (outcome == 0 ? "draw" : "loss");
}

int valueOfMove(const Cells& cells, int move) {
    // After the move the opponent is to play, so its value of 1 is a loss, -1, for the policy.
    return -minimax::value(with(cells, move, learning::kAgentSign), learning::kOpponentSign);
}

// Appends to `line` without clearing it, so the caller passes an empty one to get only this line
// of play.
int Search::worst(const Cells& cells, bool policyToMove, std::vector<int>& line) {
    StdState state(cells);
    if (state.isTerminal()) return outcomeOf(state);
    if (policyToMove) {
        const int move = policy.getAction(&state);
        judge(cells, move, state.getBoardId());
        line.push_back(move);
        return worst(with(cells, move, learning::kAgentSign), false, line);
    }
    int result = 2;
    std::vector<int> bestLine;
    // The loop goes on even after a loss is found: stopping early would leave positions out of
    // `seen` and `wrong`, which have to cover every opponent.
    for (char cell : state.getActionsAvailable()) {
        // The braces make a list of one element, the cell itself; parentheses would make a list of
        // `cell` zeros.
        std::vector<int> tail{cell};
        const int r = worst(with(cells, cell, learning::kOpponentSign), true, tail);
        // Strictly less, so among equally bad replies the first one tried supplies the line.
        if (r < result) {
            result = r;
            bestLine = tail;
        }
    }
    line.insert(line.end(), bestLine.begin(), bestLine.end());
    return result;
}

// Records whether `move` keeps the minimax value of a position the policy reached.
void Search::judge(const Cells& cells, int move, unsigned int id) {
    // A position met again through another move order was judged already, and the policy would
    // give the same move.
    if (!seen.emplace(id, cells).second) return;
    if (valueOfMove(cells, move) < minimax::value(cells, learning::kAgentSign)) wrong.insert(id);
}

Verdict judgeBothSeats(analysis::FrozenPolicy& policy) {
    Search search(policy);
    return judgeBothSeats(search);
}

Verdict judgeBothSeats(Search& search) {
    Verdict verdict;
    verdict.first = search.worst(board::emptyBoard(), true, verdict.firstLine);
    verdict.second = search.worst(board::emptyBoard(), false, verdict.secondLine);
    // Read only after both seats are searched. A search used before also counts the positions from
    // its earlier calls.
    verdict.reached = search.reached().size();
    verdict.suboptimal = search.suboptimal();
    return verdict;
}

Shares againstRandom(analysis::FrozenPolicy& policy, bool policyFirst) {
    Shares shares;
    // The opponent chooses among 8, 6, 4, 2 free cells after an opening move of the policy,
    // among 9, 7, 5, 3, 1 when it opens itself.
    shares.total = policyFirst ? 8 * 6 * 4 * 2 : 9 * 7 * 5 * 3;
    // Starting with the full total makes wins, draws and losses add up to it at the end. The last
    // factor of 1 for the second seat changes nothing and is left out of the product.
    countRandom(policy, board::emptyBoard(), policyFirst, shares.total, shares);
    return shares;
}

void printRandomShares(std::ostream& out, analysis::FrozenPolicy& policy) {
    printShares(out, againstRandom(policy, true), againstRandom(policy, false));
}

void printShares(std::ostream& out, const Shares& first, const Shares& second) {
    out << "exact shares against a uniformly random player, wins / draws / losses:\n";
    for (const bool policyFirst : {true, false}) {
        const Shares& s = policyFirst ? first : second;
        out << (policyFirst ? "  moving first:  " : "  moving second: ")
            << numbers::fixed(s.percent(s.wins), 2) << " % / "
            << numbers::fixed(s.percent(s.draws), 2) << " % / "
            << numbers::fixed(s.percent(s.losses), 2) << " %\n";
    }
}

std::string lineText(const std::vector<int>& line, bool policyFirst) {
    std::string text;
    // The cells carry no side of their own; it follows from who opened and flips with each move.
    bool policy = policyFirst;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i) text += ' ';
        text += board::signLetter(policy ? learning::kAgentSign : learning::kOpponentSign);
        text += std::to_string(line[i]);
        policy = !policy;
    }
    return text;
}

void printVerdict(std::ostream& out, const Verdict& v) {
    out << "exact search against every opponent:\n"
        << "  moving first:  worst outcome " << outcomeText(v.first);
    // A line of play exists for a draw or a win too, but only one that beats the policy is shown.
    if (v.first < 0) out << ", e.g. " << lineText(v.firstLine, true);
    out << "\n  moving second: worst outcome " << outcomeText(v.second);
    if (v.second < 0) out << ", e.g. " << lineText(v.secondLine, false);
    out << "\n  unbeatable: " << (v.unbeatable() ? "yes" : "no") << "\n"
        << "  positions it reaches: " << v.reached
        << ", where its move is not minimax-optimal: " << v.suboptimal << "\n";
}

std::map<unsigned int, unsigned> refutations(analysis::FrozenPolicy& policy) {
    std::map<unsigned int, int> worst;
    std::map<unsigned int, unsigned> found;
    const Cells empty = board::emptyBoard();
    // The empty board with the opponent to move covers the policy moving second; the call after it
    // starts from the policy's own opening. The two can share both maps, since the numbers of
    // signs differ between the seats and no position belongs to both.
    refute(policy, empty, worst, found);
    StdState start(empty);
    refute(policy, with(empty, policy.getAction(&start), learning::kAgentSign), worst, found);
    return found;
}

}  // namespace exact
