#pragma once
// The rolling share of wins, draws and losses over a window of games, and its CSV.
//
// CSV: the header "game,wins,draws,losses", then one row for every game from the window-th on:
// the number of that game (from 1) and the shares of the window that ends with it, each the
// count over the window rounded on its own to 4 decimals, halves up ("0.0313" for 1 of 32),
// so a row need not add up to 1.0000. Lines end in "\n".
//
// The checks of a train log (service/TrainLog.h) have a CSV of their own, a row per
// check under the header "games,reached,not_optimal,worst_first,worst_second,wins_first,
// draws_first,losses_first,wins_second,draws_second,losses_second" (one line): the games
// before the check, the positions reached and those not minimax-optimal, the worst outcomes
// as "win", "draw" or "loss", and the exact shares against the random player as fractions
// with 4 decimals ("0.9427" for 94.27 %).

#include <cstddef>
#include <ostream>
#include <vector>

#include "service/TrainLog.h"
#include "tools/curve/CurveLog.h"

namespace curve {

struct Share {
    std::size_t game;  // the last game of the window, counted from 1
    double wins, draws, losses;
};

// The shares over the last `window` games, for every game from the window-th on. A window
// longer than the results is cut to their number; a window of 0 gives nothing.
std::vector<Share> rollingShares(const std::vector<Result>& results, std::size_t window);

void writeCsv(std::ostream& out, const std::vector<Share>& shares);

void writeChecksCsv(std::ostream& out, const std::vector<trainlog::Check>& checks);

}  // namespace curve
