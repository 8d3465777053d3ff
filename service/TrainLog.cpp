/*
 * Writes a check of the training run as two lines of text and reads such lines back out of a log.
 * Writer and reader share the same constants and firstLine(), which keeps the two directions in
 * step. Reader is fed line by line: the first line of a pair fills `pending`, the second completes
 * it, and the finished check goes to `found`. Other lines are passed over.
 */
#include "service/TrainLog.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "analysis/Exact.h"
#include "base/Numbers.h"
#include "service/Lines.h"

namespace trainlog {

namespace {

constexpr std::string_view kSharesLead = "  vs random, exact % W/D/L: first ";
constexpr std::string_view kSecond = ", second ";

bool readOutcome(const std::string& word, int& outcome) {
    if (word == "win") {
        outcome = 1;
    } else if (word == "draw") {
        outcome = 0;
    } else if (word == "loss") {
        outcome = -1;
    } else {
        return false;
    }
    return true;
}

std::string percent(double value) { return numbers::fixed(value, 2); }

std::string sharesText(const Check::Shares& s) {
    return percent(s.wins) + "/" + percent(s.draws) + "/" + percent(s.losses);
}

template <typename Number>
bool readWhole(const std::string& word, Number& value) {
    unsigned long long digits = 0;
    // Eighteen digits fit a 64-bit integer without overflow. If the cast to a narrower type
    // changes the value, the number prints differently and the final comparison in readFirstLine()
    // refuses the line.
    if (word.size() > 18 || !numbers::readDigits(word, digits)) return false;
    value = static_cast<Number>(digits);
    return true;
}

// "94.27": one to three digits, a point, two digits.
bool readPercent(std::string_view text, double& value) {
    const std::size_t point = text.find('.');
    // Exactly two digits must follow the point: "94.27" has its point at 2 and size 5, while "5.7"
    // has size 3 where 4 is needed.
    if (point == std::string_view::npos || point == 0 || point > 3 || text.size() != point + 3) {
        return false;
    }
    unsigned long long whole = 0, hundredths = 0;
    if (!numbers::readDigits(text.substr(0, point), whole) ||
        !numbers::readDigits(text.substr(point + 1), hundredths)) {
        return false;
    }
    value = static_cast<double>(whole) + static_cast<double>(hundredths) / 100.0;
    return true;
}

// "94.27/2.86/2.86"
bool readShares(std::string_view text, Check::Shares& s) {
    // The last part runs to the end of the text. In "94.27/2.86/2.86" the slashes are at 5 and 10,
    // which leaves "94.27", "2.86" and "2.86".
    const std::size_t a = text.find('/');
    if (a == std::string_view::npos) return false;
    const std::size_t b = text.find('/', a + 1);
    if (b == std::string_view::npos) return false;
    return readPercent(text.substr(0, a), s.wins) &&
           readPercent(text.substr(a + 1, b - a - 1), s.draws) &&
           readPercent(text.substr(b + 1), s.losses);
}

std::string firstLine(const Check& c) {
    return "games " + std::to_string(c.games) + "  worst first " +
           exact::outcomeText(c.worstFirst) + ", second " + exact::outcomeText(c.worstSecond) +
           "  reached " + std::to_string(c.reached) + "  not optimal " +
           std::to_string(c.suboptimal);
}

// "games 2500  worst first loss, second loss  reached 481  not optimal 58", exactly as written:
// a line that only looks like it (other blanks, leading zeros) is not a check's.
bool readFirstLine(const std::string& line, Check& check) {
    std::istringstream words(line);
    std::string games, count, worst, first, outcome1, second, outcome2, reached, reachedCount,
        notWord, optimal, suboptimalCount, more;
    // Twelve words must be there and a thirteenth must not. Splitting at blanks leaves the comma
    // on the first outcome, as in "loss,", so it is required and cut off below.
    if (!(words >> games >> count >> worst >> first >> outcome1 >> second >> outcome2 >> reached >>
          reachedCount >> notWord >> optimal >> suboptimalCount) ||
        (words >> more)) {
        return false;
    }
    if (outcome1.empty() || outcome1.back() != ',') return false;
    outcome1.pop_back();
    // The fields are filled from left to right, and only then is the check written out again and
    // compared with the line. "games 0500" reads as 500 but prints as "games 500", so it is
    // refused. On failure `check` may be partly filled.
    return games == "games" && worst == "worst" && first == "first" && second == "second" &&
           reached == "reached" && notWord == "not" && optimal == "optimal" &&
           readWhole(count, check.games) && readOutcome(outcome1, check.worstFirst) &&
           readOutcome(outcome2, check.worstSecond) && readWhole(reachedCount, check.reached) &&
           readWhole(suboptimalCount, check.suboptimal) && line == firstLine(check);
}

bool readSecondLine(std::string_view line, Check& check) {
    // On a line shorter than the lead, substr gives what there is and the comparison fails, so the
    // prefix is removed only when present.
    if (line.substr(0, kSharesLead.size()) != kSharesLead) return false;
    line.remove_prefix(kSharesLead.size());
    const std::size_t at = line.find(kSecond);
    return at != std::string_view::npos && readShares(line.substr(0, at), check.first) &&
           readShares(line.substr(at + kSecond.size()), check.second);
}

}  // namespace

std::string lines(const Check& c) {
    return firstLine(c) + "\n" + std::string(kSharesLead) + sharesText(c.first) +
           std::string(kSecond) + sharesText(c.second) + "\n";
}

void Reader::feed(std::string line) {
    // Lines from a file with Windows line ends keep a carriage return, which would break the exact
    // comparison.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The two lines must be adjacent. A line that fails as the second is tried as a first one
    // below, so a check that follows a cut-off one is still found.
    if (firstSeen && readSecondLine(line, pending)) {
        found.push_back(pending);
        firstSeen = false;
        return;
    }
    // Starting afresh drops what an unfinished check, or a second line that failed halfway, left
    // in `pending`.
    pending = Check();
    firstSeen = readFirstLine(line, pending);
}

}  // namespace trainlog
