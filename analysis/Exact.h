#pragma once
// Exact judgements of the frozen greedy policy (analysis/FrozenPolicy.h), by search rather than by
// sampling: its worst outcome against every possible opponent, which positions it can be
// steered into and whether its move there keeps the minimax value, and its exact chances
// against an opponent that picks each free cell with equal probability. Values come from the
// solved game (players/Minimax.h), so no search consumes a random draw.

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <vector>

#include "analysis/FrozenPolicy.h"

namespace exact {

using Cells = std::vector<char>;

// The policy against every line of play of any opponent.
class Search {
public:
    explicit Search(analysis::FrozenPolicy& policy) : policy(policy) {}

    // The worst outcome (-1 loss, 0 draw, 1 win) the policy can be held to from `cells`, and
    // one line of play (cells in the order played) that leads to it: the first such line in
    // ascending order of the opponent's cells.
    int worst(const Cells& cells, bool policyToMove, std::vector<int>& line);

    // The positions, with the policy to move, that some opponent can lead it into, over every
    // search made so far; and the board ids of those where its move is worse than the minimax
    // value (valueOfMove below that of the position).
    const std::map<unsigned int, Cells>& reached() const { return seen; }
    const std::set<unsigned int>& suboptimalIds() const { return wrong; }
    std::size_t suboptimal() const { return wrong.size(); }

private:
    void judge(const Cells& cells, int move, unsigned int id);

    analysis::FrozenPolicy& policy;
    std::map<unsigned int, Cells> seen;
    std::set<unsigned int> wrong;
};

// The verdict on both seats from the empty board.
struct Verdict {
    int first = 0, second = 0;  // worst outcomes
    std::vector<int> firstLine, secondLine;
    std::size_t reached = 0, suboptimal = 0;
    bool unbeatable() const { return first >= 0 && second >= 0; }
};
Verdict judgeBothSeats(analysis::FrozenPolicy& policy);
// The same through `search`, which then holds what both seats reached, for a caller that looks
// at those positions too.
Verdict judgeBothSeats(Search& search);
// "X4 O0 X8": a line of play as the tools and the page write it, its first move the policy's
// when `policyFirst`.
std::string lineText(const std::vector<int>& line, bool policyFirst);
// The verdict as eval prints it, under its heading line: each seat's worst outcome with a line
// of play that beats it, whether it is unbeatable, and the positions reached and wrong there.
void printVerdict(std::ostream& out, const Verdict& verdict);

// Outcomes against the uniformly random opponent as whole weights out of `total`, which is the
// product of the opponent's choice counts along a full game, so that every line's probability
// is a whole number of parts and nothing is rounded.
struct Shares {
    std::uint64_t wins = 0, draws = 0, losses = 0, total = 0;
    // Exact: the counts stay far below 2^53.
    double percent(std::uint64_t part) const {
        return 100.0 * static_cast<double>(part) / static_cast<double>(total);
    }
};
Shares againstRandom(analysis::FrozenPolicy& policy, bool policyFirst);
// Both seats' shares in percent, two decimals, under a heading line; every line within 80
// columns, as train prints them too.
void printRandomShares(std::ostream& out, analysis::FrozenPolicy& policy);
void printShares(std::ostream& out, const Shares& first, const Shares& second);

// The opponent's moves that hold the policy to a loss, by board id: for every position, the
// opponent to move, that some opponent can lead the policy into from either seat and from
// which the policy can be forced to lose, the moves (bit i for cell i) that keep it lost, only
// the minimax-best of them when some are. Positions where the policy holds a draw are absent.
std::map<unsigned int, unsigned> refutations(analysis::FrozenPolicy& policy);

// The policy's value of playing `move` in `cells` (1 win, 0 draw, -1 loss with best play on
// both sides afterwards).
int valueOfMove(const Cells& cells, int move);

// "win", "draw" or "loss".
const char* outcomeText(int outcome);

}  // namespace exact
