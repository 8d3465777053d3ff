#include "tools/curve/CurveLog.h"

#include <string>
#include <string_view>

#include "players/GameResult.h"
#include "tools/common/Lines.h"

namespace curve {

std::vector<Result> readResults(std::istream& log) {
    std::vector<Result> results;
    std::string line;
    while (lines::read(log, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view text(line);
        if (text.substr(0, result::kPrefix.size()) != result::kPrefix) continue;
        const std::string_view winner = text.substr(result::kPrefix.size());
        if (winner == result::kDraw)
            results.push_back(Result::Draw);
        else if (winner.substr(0, result::kLearnerPrefix.size()) == result::kLearnerPrefix)
            results.push_back(Result::Win);
        else
            results.push_back(Result::Loss);
    }
    return results;
}

}  // namespace curve
