/*
 * Shows how a training run is getting on, over two streams: lasting lines go to the given output,
 * and a bar that redraws itself goes to standard error. The flag drawn links them: a tick sets it,
 * and a check's report wipes the bar first when it is set. The clock starts when the object is
 * made, so elapsed time includes loading the table.
 */
#include "tools/train/TrainProgress.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "service/NextSteps.h"

namespace train {

namespace {

// The bar and its count: "[" + 36 marks + "] " + "N/N games of this chunk" takes at most 78
// columns for chunks of up to nine digits.
constexpr int kBarWidth = 36;
// Wide enough to blank the longest bar line of 78 columns.
constexpr int kLineWidth = 80;

// A setting as train's option names it.
std::string optionOf(nextsteps::Setting setting) {
    switch (setting) {
        case nextsteps::Setting::MaxGames:
            return "--max-games";
        case nextsteps::Setting::Opponent:
            return "--opponent";
        case nextsteps::Setting::Chunk:
            return "--chunk";
        case nextsteps::Setting::Second:
            return "--second";
        case nextsteps::Setting::Alfa:
            return "--alfa";
        case nextsteps::Setting::Learner:
            return "--learner";
        case nextsteps::Setting::UntilCertified:
            return "--until certified";
    }
    return "";
}

}  // namespace

// The advice is chosen elsewhere from the settings and the result; passing optionOf makes it speak
// in this command's option names.
std::vector<std::string> nextSteps(const TrainSettings& settings, bool certified) {
    return nextsteps::after(settings, certified, optionOf);
}

Progress::Progress(std::ostream& out, bool bar)
    : out(out), bar(bar), start(std::chrono::steady_clock::now()) {}

double Progress::elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Progress::seeded(unsigned int seed) {
    // Flushed at once, so the seed is on record even if the run is cut short.
    out << "seed " << seed << ": --seed " << seed << " and the same options replay this run"
        << std::endl;
}

void Progress::tick(long long done, long long chunk) {
    if (!bar || chunk <= 0) return;
    // Multiplied before dividing, or the whole-number quotient would stay 0 until the end: 256 of
    // 1000 games gives 9216 / 1000, 9 marks. done must not exceed chunk, since the dots take the
    // remaining width.
    const int filled = static_cast<int>(kBarWidth * done / chunk);
    std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kBarWidth - filled), '.') << "] " << done
              << "/" << chunk << " games of this chunk" << std::flush;
    drawn = true;
}

void Progress::clear() {
    if (!drawn) return;
    // Returns to the line's start, overwrites it with spaces and returns again, so the next text
    // begins in the first column.
    std::cerr << "\r" << std::string(kLineWidth, ' ') << "\r" << std::flush;
    drawn = false;
}

void Progress::advise(const TrainSettings& settings, bool certified) {
    out << "to try next:\n";
    for (const std::string& step : nextSteps(settings, certified)) out << "  " << step << "\n";
    out << std::flush;
}

void Progress::checked(const trainlog::Check& check) {
    clear();
    out << trainlog::lines(check) << std::flush;
}

}  // namespace train
