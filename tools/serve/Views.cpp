/*
 * Builds JSON from a learning table at two scales: one position, and the policy the whole table
 * amounts to. For a position, the learned values are looked up in the table, while each outcome is
 * worked out apart from it, by playing the move on a copy of the board and asking minimax. For the
 * whole table, one frozen policy is made and handed to the searches, and their results are
 * reshaped into lists and texts. Nothing is kept between calls, and the table is taken as const
 * throughout.
 */
#include "tools/serve/Views.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/BestUnbeatable.h"
#include "analysis/Blunders.h"
#include "board/StdState.h"
#include "learning/Learning.h"
#include "players/Minimax.h"

namespace serve {

namespace {

using Cells = std::vector<char>;

std::string letter(int sign) { return std::string(1, board::signLetter(sign)); }

// Expects 1 or 2; whatever is not 1 is answered with 1.
int otherSign(int sign) { return sign == 1 ? 2 : 1; }

Json cellsJson(const Cells& cells) {
    Json list = Json::array();
    for (char c : cells) list.push_back(static_cast<int>(c));
    return list;
}

// The outcome for `sign` of taking `cell`, with best play on both sides afterwards.
int outcomeOfMove(const Cells& cells, int cell, int sign) {
    // The move is tried on a copy, because the caller goes on to try the other free cells on the
    // same board.
    Cells after = cells;
    after[static_cast<std::size_t>(cell)] = static_cast<char>(sign);
    // After the move the other side is to play, and minimax gives the value for that side, so the
    // sign is flipped: a position worth -1 to O is worth 1 to X, who moved there.
    return -minimax::value(after, static_cast<char>(otherSign(sign)));
}

int greedyMove(const learning::Table& table, const Cells& cells,
               const learning::Table::Values& known, Greedy rule) {
    // The index found among the values is used on the actions, so the two lists must run in
    // parallel.
    if (rule == Greedy::FirstLargest) return known.actions[learning::greedyIndex(known.values)];
    analysis::FrozenPolicy policy(table);
    StdState state(cells);
    return policy.getAction(&state);
}

Json moveList(const std::vector<int>& cells) {
    Json list = Json::array();
    for (int c : cells) list.push_back(c);
    return list;
}

}  // namespace

Json shortest(float value) {
    char text[32];
#ifdef __EMSCRIPTEN__
    // Its C++ library has no floating to_chars: the fewest digits that read back as the value,
    // the same number for every value below 10^7 (a learned value is between -1 and 1).
    for (int digits = 1; digits <= 9; ++digits) {
        // Nine significant digits are enough to tell any two floats apart, so the loop ends with
        // an exact text; it stops at the first count of digits that reads back equal.
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
#else
    // One byte of the buffer is held back because to_chars writes no terminator, and strtod below
    // needs one.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text - 1, value);
    *written.ptr = '\0';
#endif
    // Read back as a double, not widened from the float: 0.1f widened would print as
    // 0.10000000149011612, while its shortest text "0.1" gives the double that prints as 0.1.
    return std::strtod(text, nullptr);
}

Json winningLine(const Cells& cells) {
    StdState state(cells);
    const int winner = state.getWinner();
    // A draw or an unfinished board stops here, so front() below is asked only when a winner holds
    // a line.
    if (winner != 1 && winner != 2) return nullptr;
    const auto line = board::linesHeld(cells, static_cast<char>(winner)).front();
    return Json::array({line[0], line[1], line[2]});
}

Json position(const learning::Table& table, const Cells& cells, int toMove, Greedy rule) {
    StdState state(cells);
    // Every key gets a value before the early return, so a finished board and a running one have
    // the same keys and differ only in what stays null, false or empty.
    Json view = {{"board", state.getBoardId()}, {"cells", cellsJson(cells)}};
    view["over"] = state.isTerminal();
    view["winner"] = nullptr;
    view["line"] = winningLine(cells);
    view["toMove"] = nullptr;
    view["record"] = false;
    view["moves"] = Json::array();
    view["greedy"] = nullptr;
    if (state.isTerminal()) {
        const int winner = state.getWinner();
        view["winner"] = winner == 0 ? "draw" : letter(winner);
        return view;
    }
    view["toMove"] = letter(toMove);
    learning::Table::Values known;
    // With O to move the table is not asked, and known stays as it was constructed.
    if (toMove == 1) {
        known = table.valuesOf(state.getBoardId(), cells);
        view["record"] = known.found;
    }
    Json& moves = view["moves"];
    for (char cell : board::freeCells(cells)) {
        Json move = {{"cell", static_cast<int>(cell)}, {"value", nullptr}};
        if (known.found) {
            // The value is matched by cell, not by position in the list, so the order of the
            // recorded actions need not be that of the free cells.
            for (std::size_t k = 0; k < known.actions.size(); ++k) {
                if (known.actions[k] == cell) move["value"] = known.values[k];
            }
        }
        move["outcome"] = exact::outcomeText(outcomeOfMove(cells, cell, toMove));
        moves.push_back(std::move(move));
    }
    // Asked even when no record was found, so X gets a greedy move on an unrecorded board too,
    // next to moves whose values are null.
    if (toMove == 1) view["greedy"] = greedyMove(table, cells, known, rule);
    return view;
}

Json shares(const exact::Shares& s) {
    return {{"wins", s.percent(s.wins)},
            {"draws", s.percent(s.draws)},
            {"losses", s.percent(s.losses)}};
}

Json seat(int worst, const std::vector<int>& line, bool policyFirst) {
    Json json = {{"worst", exact::outcomeText(worst)}, {"line", nullptr}};
    // Outcomes are signed from the policy's side, so only a negative one, a loss, carries its
    // line; a draw or a win leaves null.
    if (worst < 0) json["line"] = exact::lineText(line, policyFirst);
    return json;
}

Json evaluation(const learning::Table& table) {
    analysis::FrozenPolicy policy(table);
    // The search works on this one policy and is used twice, for the verdict here and for the
    // places that give wins away further down.
    exact::Search search(policy);
    const exact::Verdict v = exact::judgeBothSeats(search);
    Json out;
    out["verdict"] = {{"unbeatable", v.unbeatable()},
                      {"first", seat(v.first, v.firstLine, true)},
                      {"second", seat(v.second, v.secondLine, false)},
                      {"reached", v.reached},
                      {"suboptimal", v.suboptimal}};
    out["shares"] = {{"first", shares(exact::againstRandom(policy, true))},
                     {"second", shares(exact::againstRandom(policy, false))}};

    // The reference points into out and is used only until the next key is added; keep each list's
    // loop ahead of the next insertion, which may move the elements in some JSON object types.
    Json& found = out["blunders"] = Json::array();
    for (const blunders::Blunder& b : blunders::find(policy)) {
        found.push_back({{"board", b.id},
                         {"picture", board::compactPicture(b.cells)},
                         {"move", b.move},
                         {"trained", b.trained},
                         {"perfectLeadsThere", b.perfectLeadsThere}});
    }
    Json& wrong = out["suboptimal"] = Json::array();
    for (const blunders::Blunder& b : blunders::findSuboptimal(policy)) {
        wrong.push_back({{"board", b.id},
                         {"picture", board::compactPicture(b.cells)},
                         {"move", b.move},
                         {"best", moveList(board::cellsOfMask(b.bestMoves))}});
    }
    // Computed once for both seats: the loop below counts each seat's share of it, and the last
    // loop lists it whole.
    const std::vector<bestunbeatable::Place> givingAway =
        bestunbeatable::givingAway(policy, search);
    for (const bool policyFirst : {true, false}) {
        const exact::Shares top = bestunbeatable::best(policyFirst);
        out["best"][policyFirst ? "first" : "second"] = {
            {"wins", top.percent(top.wins)},
            {"givingAway", bestunbeatable::fromSeat(givingAway, policyFirst)}};
    }
    Json& away = out["givingAway"] = Json::array();
    for (const bestunbeatable::Place& p : givingAway) {
        const std::vector<int> best = board::cellsOfMask(p.bestMoves);
        away.push_back({{"board", p.id},
                        {"picture", board::compactPicture(p.cells)},
                        {"move", p.move},
                        {"outcome", exact::outcomeText(p.moveValue)},
                        {"wins", p.moveWins.percent()},
                        {"best", moveList(best)},
                        {"bestWins", p.best.percent()},
                        {"seat", p.policyFirst ? "first" : "second"}});
    }
    return out;
}

}  // namespace serve
