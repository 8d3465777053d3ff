#pragma once
// The lines of `trisolo-tools train` that tell a run's course, written by train and read back
// by curve, so that the two agree on one form. A check is two lines of at most 80 columns:
//
//   games 2500  worst first loss, second loss  reached 481  not optimal 58
//     vs random, exact % W/D/L: first 94.27/2.86/2.86, second 70.26/8.99/20.74
//
// the games played so far; the worst outcome the greedy policy can be held to moving first
// and moving second; the positions it can be led into and those where its move is not
// minimax-optimal; and its exact shares of wins, draws and losses against a uniformly random
// player from each seat, in percent with two decimals.

#include <istream>
#include <string>
#include <vector>

namespace trainlog {

struct Check {
    long long games = 0;
    int worstFirst = 0, worstSecond = 0;  // -1 loss, 0 draw, 1 win
    unsigned long reached = 0, suboptimal = 0;
    // Percent, as written: two decimals.
    struct Shares {
        double wins = 0, draws = 0, losses = 0;
    } first, second;
    bool unbeatable() const { return worstFirst >= 0 && worstSecond >= 0; }
};

// The two lines of `check`, each ending in "\n".
std::string lines(const Check& check);

// Reads the checks of a log a line at a time, so that one pass over a log can serve other
// readers too: every line that is a check's first line followed by its second makes a check;
// all other lines are passed over.
class Reader {
public:
    // One line, without its newline; an ending "\r" is dropped.
    void feed(std::string line);
    const std::vector<Check>& checks() const { return found; }

private:
    std::vector<Check> found;
    Check pending;
    bool firstSeen = false;  // the last line was a check's first
};

}  // namespace trainlog
