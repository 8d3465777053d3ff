#pragma once
// What a person watching a training run sees: the seed first, then one line on standard output
// after each check, and, only when standard error is a terminal, a bar on it for the chunk
// being played, redrawn in place with a carriage return and wiped before the next line. Every
// line, the bar's included, fits in 80 columns.

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "service/TrainLog.h"
#include "tools/train/TrainOptions.h"

namespace train {

class Progress {
public:
    Progress(std::ostream& out, bool bar);

    double elapsed() const;
    // The first line: the seed drawn or given, and how to replay the run.
    void seeded(unsigned int seed);
    // The bar for `done` of `chunk` games; nothing when there is no bar.
    void tick(long long done, long long chunk);
    // The lines of a check (service/TrainLog.h).
    void checked(const trainlog::Check& check);
    // Wipes the bar, so that a line can follow.
    void clear();
    // After a run whose games ran out before the table was certified, or certified but short
    // of the best its settings asked for: what to try next.
    void advise(const TrainSettings& settings, bool certified);

private:
    std::ostream& out;
    bool bar;
    bool drawn = false;
    std::chrono::steady_clock::time_point start;
};

// What to try after such a run, one suggestion a line (each within 80 columns once indented
// by two), the likeliest first: more games always, then what the settings make likely.
std::vector<std::string> nextSteps(const TrainSettings& settings, bool certified = false);

}  // namespace train
