#pragma once
// The learning curve of a training run, read from the run's standard output: for a run of the
// program, the result of every game, in order (CurveLog.h), and the rolling share of wins,
// draws and losses of the learner, as CSV (CurveShares.h) or as an SVG line chart
// (CurveChart.h); for a run of `trisolo-tools train`, its checks (service/TrainLog.h):
// the positions not minimax-optimal and the exact shares against the random player at each,
// as CSV or as a chart of their own.
//
// trisolo-tools curve [LOG] [--window N] [--svg FILE]
//   LOG        the saved output of mode 2, 5 or 6, or of train; standard input when absent
//              or "-" (said on standard error when that is a terminal, so that the wait does
//              not look like a hang). A word after "--" is always the LOG, even if it starts
//              with '-'. A log with game results is read as a run of the program, else one
//              with checks as a run of train.
//   --window N the games each share is taken over (default 100); N is a whole number of
//              at least 1 written in decimal digits only, and a log of fewer games than N is
//              taken whole. --window=N works too. A train log has no use for it.
//   --svg FILE write the chart to FILE instead of the CSV to standard output ("-": the chart
//              on standard output). Nothing is printed on success. --svg=FILE works too.
// The last of a repeated option counts. Messages are one English line on standard error,
// "trisolo-tools curve: ...".
// Exit status: 0 done; 1 unreadable LOG, neither a game result nor a check in it, or output
// not written; 2 bad usage (unknown option, missing value, bad number, a second LOG).

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>

#include "tools/common/Options.h"

namespace curve {

struct CurveRequest {
    std::string log = "-";  // "-": standard input
    std::size_t window = 100;
    bool toSvg = false;
    std::string svgFile;  // "-": standard output
};

// Adds curve to `tool`; when it is given, it leaves its work in `work`.
void addCommand(CLI::App& tool, options::Work& work);

// Reads the log and writes the curve. Returns the exit status.
int runCurve(const CurveRequest& request, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace curve
