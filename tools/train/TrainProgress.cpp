#include "tools/train/TrainProgress.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace train {

namespace {

constexpr int kBarWidth = 40;

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

Progress::Progress(std::ostream& out, bool bar)
    : out(out), bar(bar), start(std::chrono::steady_clock::now()) {}

double Progress::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Progress::tick(long long done, long long chunk) {
    if (!bar || chunk <= 0) return;
    const int filled = static_cast<int>(kBarWidth * done / chunk);
    std::cerr << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, '.') << "] "
              << done << "/" << chunk << " games of this chunk" << std::flush;
    drawn = true;
}

void Progress::clear() {
    if (!drawn) return;
    std::cerr << "\r" << std::string(kBarWidth + 40, ' ') << "\r" << std::flush;
    drawn = false;
}

void Progress::checked(long long games, const exact::Verdict& v) {
    clear();
    const double seconds = elapsed();
    out << "games " << games << ", " << fixed(seconds, 2) << " s, "
        << fixed(seconds > 0 ? games / seconds : 0.0, 0) << " games/s; worst outcome moving first "
        << exact::outcomeText(v.first) << ", moving second " << exact::outcomeText(v.second)
        << "; reached positions " << v.reached << ", not minimax-optimal " << v.suboptimal
        << std::endl;
}

}  // namespace train
