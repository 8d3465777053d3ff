#pragma once
// The learning curve of a training run, read from the run's standard output: the result of
// every game from its "Fine gioco. Ha vinto: " line, in order, and the rolling share of wins,
// draws and losses of the learner, as CSV or as an SVG line chart.
//
// trisolo-tools curve [LOG] [--window N] [--svg FILE]
//   LOG        the saved output of mode 2, 5 or 6; standard input when absent or "-".
//              A word after "--" is always the LOG, even if it starts with '-'.
//   --window N the games each share is taken over (default 100); N is a whole number of
//              at least 1 written in decimal digits only, and a log of fewer games than N is
//              taken whole. --window=N works too.
//   --svg FILE write the chart to FILE instead of the CSV to standard output ("-": the chart
//              on standard output). Nothing is printed on success. --svg=FILE works too.
// The last of a repeated option counts. Messages are one English line on standard error.
// Exit status: 0 done; 1 unreadable LOG, no game result in it, or output not written;
// 2 bad usage (unknown option, missing value, bad number, a second LOG).
//
// A result line is a whole line (an ending "\r" is dropped) made of the prefix and the winner's
// name: "Parit\xE0" is a draw, a name starting with "AI:" a win of the learner, and any other
// name (the minimax, the random player, the person) a loss.
//
// CSV: the header "game,wins,draws,losses", then one row for every game from the window-th on:
// the number of that game (from 1) and the shares of the window that ends with it, each the
// count over the window rounded on its own to 4 decimals, halves up ("0.0313" for 1 of 32),
// so a row need not add up to 1.0000. Lines end in "\n".
//
// SVG: 800 x 450, games 0 to the last one across, 0 % to 100 % up, one polyline each for wins
// (green), draws (blue) and losses (red), with a legend on the right. Each point sits at the
// last game of its window; at most kMaxPoints of them, evenly picked with the first and the last
// kept. A single window is drawn flat across the games it covers.

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace curve {

enum class Result { Win, Draw, Loss };

// The learner's result of every game in a training log, in the order of the log.
std::vector<Result> readResults(std::istream& log);

struct Share {
    std::size_t game;  // the last game of the window, counted from 1
    double wins, draws, losses;
};

// The shares over the last `window` games, for every game from the window-th on. A window
// longer than the results is cut to their number; a window of 0 gives nothing.
std::vector<Share> rollingShares(const std::vector<Result>& results, std::size_t window);

void writeCsv(std::ostream& out, const std::vector<Share>& shares);

// The most points of each line of the chart.
constexpr std::size_t kMaxPoints = 1000;

// The chart of `shares`, whose windows are `window` games long. `source` names the log in the
// subtitle (left out when empty); any text is fine, it is escaped and made valid UTF-8.
std::string renderSvg(const std::vector<Share>& shares, std::size_t window);
std::string renderSvg(const std::vector<Share>& shares, std::size_t window,
                      const std::string& source);

// The "curve" subcommand: args are what follows the word "curve". Returns the exit status.
int runCurve(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err);

}  // namespace curve
