#pragma once
// The learning curve as an SVG line chart: 800 x 450, games 0 to the last one across, 0 % to
// 100 % up, one polyline each for wins (green), draws (blue) and losses (red), with a legend on
// the right. Each point sits at the last game of its window; at most kMaxPoints of them, evenly
// picked with the first and the last kept. A single window is drawn flat across the games it
// covers.

#include <cstddef>
#include <string>
#include <vector>

#include "service/TrainLog.h"
#include "tools/curve/CurveShares.h"

namespace curve {

// The most points of each line of the chart.
constexpr std::size_t kMaxPoints = 1000;

// The chart of `shares`, whose windows are `window` games long. `source` names the log in the
// subtitle (left out when empty); any text is fine, it is escaped and made valid UTF-8.
std::string renderSvg(const std::vector<Share>& shares, std::size_t window,
                      const std::string& source);

// The chart of the checks of a train log (service/TrainLog.h), 800 x 450 too: above, the
// exact shares of wins (green) and losses (red) against the random player, moving first (solid)
// and second (dashed); below, the positions where the move is not minimax-optimal (purple);
// games across, the last check at the right edge, marked "certified" when it certified the
// table. Each check is a dot on each line. Empty for no check.
std::string renderChecksSvg(const std::vector<trainlog::Check>& checks, const std::string& source);

}  // namespace curve
