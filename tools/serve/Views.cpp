#include "tools/serve/Views.h"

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

int otherSign(int sign) { return sign == 1 ? 2 : 1; }

Json cellsJson(const Cells& cells) {
    Json list = Json::array();
    for (char c : cells) list.push_back(static_cast<int>(c));
    return list;
}

// The outcome for `sign` of taking `cell`, with best play on both sides afterwards.
int outcomeOfMove(const Cells& cells, int cell, int sign) {
    Cells after = cells;
    after[static_cast<std::size_t>(cell)] = static_cast<char>(sign);
    return -minimax::value(after, static_cast<char>(otherSign(sign)));
}

int greedyMove(const learning::Table& table, const Cells& cells,
               const learning::Table::Values& known, Greedy rule) {
    if (rule == Greedy::FirstLargest) return known.actions[learning::greedyIndex(known.values)];
    FrozenPolicy policy(table);
    StdState state(cells);
    return policy.getAction(&state);
}

Json moveList(const std::vector<int>& cells) {
    Json list = Json::array();
    for (int c : cells) list.push_back(c);
    return list;
}

}  // namespace

Json winningLine(const Cells& cells) {
    StdState state(cells);
    const int winner = state.getWinner();
    if (winner != 1 && winner != 2) return nullptr;
    for (const auto& line : board::kLines) {
        bool held = true;
        for (int cell : line) held = held && cells[static_cast<std::size_t>(cell)] == winner;
        if (held) return Json::array({line[0], line[1], line[2]});
    }
    return nullptr;
}

Json position(const learning::Table& table, const Cells& cells, int toMove, Greedy rule) {
    StdState state(cells);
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
    if (toMove == 1) {
        known = table.valuesOf(state.getBoardId(), cells);
        view["record"] = known.found;
    }
    Json& moves = view["moves"];
    for (char cell : board::freeCells(cells)) {
        Json move = {{"cell", static_cast<int>(cell)}, {"value", nullptr}};
        if (known.found) {
            for (std::size_t k = 0; k < known.actions.size(); ++k) {
                if (known.actions[k] == cell) move["value"] = known.values[k];
            }
        }
        move["outcome"] = exact::outcomeText(outcomeOfMove(cells, cell, toMove));
        moves.push_back(std::move(move));
    }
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
    if (worst >= 0) return json;
    std::string text;
    bool policy = policyFirst;
    for (int cell : line) {
        if (!text.empty()) text += ' ';
        text += letter(policy ? kPolicySign : kOpponentSign) + std::to_string(cell);
        policy = !policy;
    }
    json["line"] = text;
    return json;
}

Json evaluation(const learning::Table& table) {
    FrozenPolicy policy(table);
    exact::Search search(policy);
    std::vector<int> firstLine, secondLine;
    const int first = search.worst(board::emptyBoard(), /*policyToMove=*/true, firstLine);
    const int second = search.worst(board::emptyBoard(), /*policyToMove=*/false, secondLine);

    Json out;
    out["verdict"] = {{"unbeatable", first >= 0 && second >= 0},
                      {"first", seat(first, firstLine, true)},
                      {"second", seat(second, secondLine, false)},
                      {"reached", search.reached().size()},
                      {"suboptimal", search.suboptimal()}};
    out["shares"] = {{"first", shares(exact::againstRandom(policy, true))},
                     {"second", shares(exact::againstRandom(policy, false))}};

    Json& found = out["blunders"] = Json::array();
    for (const blunders::Blunder& b : blunders::find(policy)) {
        found.push_back({{"board", b.id},
                         {"picture", board::compactPicture(b.cells)},
                         {"move", b.move},
                         {"trained", b.trained},
                         {"perfectLeadsThere", b.perfectLeadsThere}});
    }
    Json& wrong = out["suboptimal"] = Json::array();
    for (unsigned int id : search.suboptimalIds()) {
        const Cells& cells = search.reached().at(id);
        StdState state(cells);
        std::vector<int> best;
        const unsigned mask = minimax::bestMoves(cells, kPolicySign);
        for (int cell = 0; cell < board::kCells; ++cell) {
            if (mask & (1u << cell)) best.push_back(cell);
        }
        wrong.push_back({{"board", id},
                         {"picture", board::compactPicture(cells)},
                         {"move", policy.getAction(&state)},
                         {"best", moveList(best)}});
    }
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
        std::vector<int> best;
        for (int cell = 0; cell < board::kCells; ++cell) {
            if (p.bestMoves & (1u << cell)) best.push_back(cell);
        }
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
