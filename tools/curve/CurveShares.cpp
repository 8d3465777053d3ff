#include "tools/curve/CurveShares.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "analysis/Exact.h"

namespace curve {

namespace {

// A share as 4 decimals, halves up. count / window as a double may sit just below a half
// (57 / 800 does), hence the tolerance; a share that is no half lies at least 1 / (2 * window)
// units of 0.0001 from one, so the rounding stays exact for windows up to 10^8 games.
std::string fourDecimals(double share) {
    const long long units = static_cast<long long>(std::floor(share * 10000 + 0.5 + 1e-9));
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%04lld", units / 10000, units % 10000);
    return text;
}

}  // namespace

std::vector<Share> rollingShares(const std::vector<Result>& results, std::size_t window) {
    std::vector<Share> shares;
    if (window == 0 || results.empty()) return shares;
    if (window > results.size()) window = results.size();
    std::size_t counts[3] = {0, 0, 0};
    const auto index = [](Result r) { return static_cast<std::size_t>(r); };
    for (std::size_t i = 0; i < results.size(); ++i) {
        ++counts[index(results[i])];
        if (i >= window) --counts[index(results[i - window])];
        if (i + 1 < window) continue;
        const double w = static_cast<double>(window);
        const auto share = [&](Result r) { return static_cast<double>(counts[index(r)]) / w; };
        shares.push_back({i + 1, share(Result::Win), share(Result::Draw), share(Result::Loss)});
    }
    return shares;
}

void writeCsv(std::ostream& out, const std::vector<Share>& shares) {
    std::string text = "game,wins,draws,losses\n";
    for (const Share& s : shares) {
        text += std::to_string(s.game) + ',' + fourDecimals(s.wins) + ',' + fourDecimals(s.draws) +
                ',' + fourDecimals(s.losses) + '\n';
    }
    out << text;
}

void writeChecksCsv(std::ostream& out, const std::vector<trainlog::Check>& checks) {
    std::string text =
        "games,reached,not_optimal,worst_first,worst_second,wins_first,draws_first,losses_first,"
        "wins_second,draws_second,losses_second\n";
    const auto seat = [](const trainlog::Check::Shares& s) {
        return fourDecimals(s.wins / 100) + ',' + fourDecimals(s.draws / 100) + ',' +
               fourDecimals(s.losses / 100);
    };
    for (const trainlog::Check& c : checks) {
        text += std::to_string(c.games) + ',' + std::to_string(c.reached) + ',' +
                std::to_string(c.suboptimal) + ',' + exact::outcomeText(c.worstFirst) + ',' +
                exact::outcomeText(c.worstSecond) + ',' + seat(c.first) + ',' + seat(c.second) +
                '\n';
    }
    out << text;
}

}  // namespace curve
