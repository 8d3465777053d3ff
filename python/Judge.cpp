/*
 * Judges the greedy policy of a table and hands the findings to Python as one dict. The work has
 * two stages: with the interpreter's lock let go, judged fills a Found with plain C++ values; with
 * the lock back, it prints the report text and turns the values into dicts and lists. The helpers
 * that build Python objects belong to the second stage and must not move into the first.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <sstream>
#include <vector>

#include "analysis/BestUnbeatable.h"
#include "analysis/Blunders.h"
#include "analysis/Exact.h"
#include "analysis/FrozenPolicy.h"
#include "board/StdState.h"
#include "python/Bindings.h"
#include "python/Classes.h"
#include "python/Exit.h"

namespace python {

namespace py = pybind11;

namespace {

// What eval finds, as plain values; trisolo.judge gives them their Python shape.
struct Found {
    exact::Verdict verdict;
    exact::Shares first, second;
    std::vector<blunders::Blunder> blunders, suboptimal;
    std::vector<bestunbeatable::Place> givingAway;
};

py::dict sharesOf(const exact::Shares& s) {
    return py::dict(py::arg("wins") = s.wins, py::arg("draws") = s.draws,
                    py::arg("losses") = s.losses, py::arg("total") = s.total);
}

py::list placesOf(const std::vector<blunders::Blunder>& found) {
    py::list places;
    for (const blunders::Blunder& b : found) {
        // The best moves come as a bit mask; Python gets them as a list of cell numbers.
        const std::vector<int> best = board::cellsOfMask(b.bestMoves);
        places.append(py::dict(
            py::arg("id") = b.id, py::arg("move") = b.move, py::arg("move_value") = b.moveValue,
            py::arg("best_value") = b.bestValue, py::arg("best_moves") = best,
            py::arg("trained") = b.trained, py::arg("perfect_leads_there") = b.perfectLeadsThere));
    }
    return places;
}

py::list awayOf(const std::vector<bestunbeatable::Place>& found) {
    py::list places;
    for (const bestunbeatable::Place& p : found) {
        const std::vector<int> best = board::cellsOfMask(p.bestMoves);
        // Here "wins" belongs to the move the policy plays, while "best_wins" and "parts" both
        // come from the best alternative.
        places.append(py::dict(
            py::arg("id") = p.id, py::arg("move") = p.move, py::arg("move_value") = p.moveValue,
            py::arg("wins") = p.moveWins.wins, py::arg("best_wins") = p.best.wins,
            py::arg("parts") = p.best.parts, py::arg("best_moves") = best,
            py::arg("first") = p.policyFirst, py::arg("trained") = p.trained));
    }
    return places;
}

py::dict judged(const learning::Table& table) {
    // Declared outside the block so that the findings outlive both locks.
    Found f;
    {
        // Declared before the hold and so destroyed after it: the table is let go before this
        // thread waits for the interpreter's lock. In the other order it would wait for that lock
        // while still holding the table.
        const WithoutLock unlocked;
        // One version of the table for every figure, though another thread trains it.
        const learning::Table::Hold hold(table);
        // All five findings below come from this one policy, made under the hold, so they describe
        // the same table.
        analysis::FrozenPolicy policy(table);
        f.verdict = exact::judgeBothSeats(policy);
        f.first = exact::againstRandom(policy, true);
        f.second = exact::againstRandom(policy, false);
        f.blunders = blunders::find(policy);
        f.suboptimal = blunders::findSuboptimal(policy);
        f.givingAway = bestunbeatable::givingAway(policy);
    }
    const exact::Verdict& v = f.verdict;
    std::ostringstream text;
    // The three printers write to one stream, so their order is the order of the report.
    exact::printVerdict(text, v);
    exact::printShares(text, f.first, f.second);
    bestunbeatable::printBeside(text, f.first, f.second, f.givingAway);
    return py::dict(
        py::arg("text") = text.str(), py::arg("first") = v.first, py::arg("second") = v.second,
        py::arg("first_line") = v.firstLine, py::arg("second_line") = v.secondLine,
        py::arg("reached") = v.reached, py::arg("first_shares") = sharesOf(f.first),
        py::arg("second_shares") = sharesOf(f.second), py::arg("blunders") = placesOf(f.blunders),
        py::arg("suboptimal") = placesOf(f.suboptimal),
        py::arg("first_best") = sharesOf(bestunbeatable::best(true)),
        py::arg("second_best") = sharesOf(bestunbeatable::best(false)),
        py::arg("giving_away") = awayOf(f.givingAway));
}

}  // namespace

void bindJudge(py::module_& m) {
    m.def("_judge", &judged, py::arg("table"),
          signedDoc("_judge(table)",
                    "eval's exact findings on the greedy policy of `table`, as plain values.")
              .c_str());
}

}  // namespace python
