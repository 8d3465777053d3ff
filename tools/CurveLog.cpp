/*
 * Scans a training log line by line and turns each result line into a win, draw or loss, in order,
 * passing over all other lines.
 */
#include "tools/CurveLog.h"

#include <string>

namespace curve {

namespace {

const std::string kResultPrefix = "Fine gioco. Ha vinto: ";
const std::string kDraw = "Parit\xE0";
const std::string kLearnerPrefix = "AI:";

}  // namespace

std::vector<Result> readResults(std::istream& log) {
    std::vector<Result> results;
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line shorter than the prefix is compared by what it has, so it differs and is skipped
        // without an exception.
        if (line.compare(0, kResultPrefix.size(), kResultPrefix) != 0) continue;
        const std::string winner = line.substr(kResultPrefix.size());
        if (winner == kDraw)
            results.push_back(Result::Draw);
        else if (winner.compare(0, kLearnerPrefix.size(), kLearnerPrefix) == 0)
            results.push_back(Result::Win);
        else
            results.push_back(Result::Loss);
    }
    return results;
}

}  // namespace curve
