/*
 * Turns a log stream into a list of game outcomes: readResults goes through it line by line and
 * keeps just the lines that readResult accepts.
 */
#include "tools/curve/CurveLog.h"

#include <string>
#include <string_view>

#include "players/GameResult.h"
#include "tools/common/Lines.h"

namespace curve {

bool readResult(std::string line, Result& outcome) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view text(line);
    // substr shortens a length past the end, so a line shorter than the prefix compares unequal
    // instead of throwing.
    if (text.substr(0, result::kPrefix.size()) != result::kPrefix) return false;
    const std::string_view winner = text.substr(result::kPrefix.size());
    if (winner == result::kDraw) {
        outcome = Result::Draw;
    } else if (winner.substr(0, result::kLearnerPrefix.size()) == result::kLearnerPrefix) {
        outcome = Result::Win;
    } else {
        outcome = Result::Loss;
    }
    return true;
}

std::vector<Result> readResults(std::istream& log) {
    std::vector<Result> results;
    std::string line;
    Result outcome = Result::Draw;
    while (lines::read(log, line)) {
        if (readResult(line, outcome)) results.push_back(outcome);
    }
    return results;
}

}  // namespace curve
