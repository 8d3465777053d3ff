/*
 * Tells the result lines of a log from the rest and sorts each by its winner's name, as seen from
 * the learner's side.
 */
#include "tools/curve/CurveLog.h"

#include <string>
#include <string_view>

#include "players/GameResult.h"
#include "service/Lines.h"

namespace curve {

bool readResult(std::string line, Result& outcome) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view text(line);
    // A line shorter than the prefix just compares unequal here; outcome stays untouched when the
    // answer is false.
    if (text.substr(0, gameresult::kPrefix.size()) != gameresult::kPrefix) return false;
    const std::string_view winner = text.substr(gameresult::kPrefix.size());
    if (winner == gameresult::kDraw) {
        outcome = Result::Draw;
    } else if (winner.substr(0, gameresult::kLearnerPrefix.size()) == gameresult::kLearnerPrefix) {
        outcome = Result::Win;
    } else {
        outcome = Result::Loss;
    }
    return true;
}

}  // namespace curve
