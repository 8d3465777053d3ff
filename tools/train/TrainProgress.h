#pragma once
// What a person watching a training run sees: one line on standard output after each check,
// and, only when standard error is a terminal, a bar on it for the chunk being played,
// redrawn in place with a carriage return and wiped before the next line.

#include <chrono>
#include <ostream>

#include "analysis/Exact.h"

namespace train {

class Progress {
public:
    Progress(std::ostream& out, bool bar);

    double elapsed() const;
    // The bar for `done` of `chunk` games; nothing when there is no bar.
    void tick(long long done, long long chunk);
    // The line after a check.
    void checked(long long games, const exact::Verdict& verdict);
    // Wipes the bar, so that a line can follow.
    void clear();

private:
    std::ostream& out;
    bool bar;
    bool drawn = false;
    std::chrono::steady_clock::time_point start;
};

}  // namespace train
