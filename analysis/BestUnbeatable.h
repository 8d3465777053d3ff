#pragma once
// The best unbeatable player against a weak opponent: in every position the policy
// (learning::kAgentSign) is to move in, the moves that keep the minimax value and, among them,
// those that win most often against an opponent that picks each free cell with equal probability;
// the shares of wins such a player reaches from each seat; and, for a table, the positions
// its greedy policy can be led into where its move is not one of those, which give some of
// the wins away.
//
// The algorithm is backward induction over the solved game with a lexicographic order on the
// moves: first the minimax value (players/Minimax.h), then the chance to win against the
// uniform opponent, then the chance to draw, that chance being the expectimax value of the
// position (Michie, "Game-playing and game-learning automata", 1966): the mean over the
// opponent's moves, the best over the policy's. Both keys are exact, in whole parts of the
// product of the opponent's choice counts (exact::Shares), so no tie is broken by rounding.
// The position decides everything below it, so choosing the best move of each position on
// its own gives the best policy of all: the result is the one an exhaustive search over every
// policy that never loses would find. Keeping the minimax value costs nothing where the policy
// can force a win, since a forced win wins against any opponent; where the position is a draw
// it is what never losing means.
//
// Where it stops working: the opponent is a model, the uniform one. Against another weak
// opponent (one that sees an immediate win, say) the best moves differ, and the best response
// to the uniform one, which may lose, wins more often still (93.86 % moving second against
// 91.64 %). The policy's own later moves are assumed best: the chance shown for a move is what
// best play after it keeps, not what the table would do. The search walks every position of
// the game once, which a game of this size allows and a larger one would not.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "learning/Learning.h"

namespace bestunbeatable {

using Cells = std::vector<char>;

// A chance as whole parts: `wins` of `parts`, with `parts` the product of the opponent's
// choice counts from the position to a full board.
struct Odds {
    std::uint32_t wins = 0, parts = 1;
    double percent() const { return 100.0 * wins / parts; }
};

// The best unbeatable moves of `cells`, the policy to move: bit i for cell i; 0 when the game
// is over there.
unsigned bestMoves(const Cells& cells);
// The chance to win from `cells`, the policy to move, with best unbeatable play.
Odds bestWins(const Cells& cells);
// The chance to win once the policy has played `move` in `cells`, with best unbeatable play
// after it.
Odds winsAfter(const Cells& cells, int move);

// The shares of the best unbeatable player from the empty board (191/192 moving first, 866/945
// moving second), and those of the best response to the uniform opponent, which may lose.
exact::Shares best(bool policyFirst);
exact::Shares bestResponse(bool policyFirst);

// A reached position where the policy's move is not a best unbeatable one.
struct Place {
    unsigned int id = 0;
    Cells cells;
    int move = 0;
    int moveValue = 0;  // the minimax value of its move, from its side: 1 win, 0 draw, -1 loss
    Odds moveWins;      // the chance to win after its move, best unbeatable play after it
    Odds best;          // the chance to win with a best unbeatable move
    unsigned bestMoves = 0;
    bool policyFirst = false;  // the seat it is reached from
    bool trained = false;      // the table holds a value other than 0 there
};

// Every such position among those some opponent can lead the policy into, from either seat,
// in ascending board id. The policy reaches the best shares from both seats exactly when there
// is none (every position it can be led into, a uniform opponent leads it into too).
std::vector<Place> givingAway(analysis::FrozenPolicy& policy);
// The same from a search of the policy that has judged both seats (exact::judgeBothSeats).
std::vector<Place> givingAway(analysis::FrozenPolicy& policy, const exact::Search& search);

// How many of `found` are reached moving first (or second).
std::size_t fromSeat(const std::vector<Place>& found, bool policyFirst);

// Each seat's share of wins beside the best unbeatable one, and how many positions of that
// seat give wins away, under a heading; every line within 80 columns:
//   moving second 90.37 % (best unbeatable 91.64 %): 3 positions give wins away
void printBeside(std::ostream& out, const exact::Shares& first, const exact::Shares& second,
                 const std::vector<Place>& found);
// The same for the policy, its shares computed.
void printBeside(std::ostream& out, analysis::FrozenPolicy& policy);

// A row per position of `found`, in columns of at most 80 in all, under a heading with their
// count.
void print(std::ostream& out, const std::vector<Place>& found);

}  // namespace bestunbeatable
