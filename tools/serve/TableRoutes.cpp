// The table room: what the table holds and how it plays, read without changing it.
//   GET /api/summary                       the file, its records, the bounds
//   GET /api/position?board=ID&toMove=X|O  a position with its values and outcomes
//   GET /api/eval                          the judgement of the whole table

#include <mutex>

#include "board/StdState.h"
#include "service/Positions.h"
#include "tools/serve/Fields.h"
#include "tools/serve/Limits.h"
#include "tools/serve/Routes.h"
#include "tools/serve/Views.h"

namespace serve {

namespace {

Reply summary(Context& c) {
    std::size_t learned = 0;
    c.table.forEach([&](AiState& s) { learned += learning::Table::trained(s.getQ()); });
    const std::string copy = c.keeper.certifiedCopy();
    Json out = {
        {"file", c.settings.file},
        {"readOnly", c.settings.readOnly},
        {"learnAllowed", c.settings.learn},
        {"records", c.table.size()},
        {"learned", learned},
        {"certifiedCopy", copy.empty() ? Json(nullptr) : Json(copy)},
        {"training", {{"running", c.training.running()}, {"resumable", c.training.resumable()}}},
        {"games", c.games.size()},
        {"limits",
         {{"games", kMostGames},
          {"idleMinutes", c.settings.idleMinutes},
          {"streams", kMostStreams},
          {"body", kMostBody}}}};
    if (!c.settings.readOnlyWhy.empty()) out["readOnlyWhy"] = c.settings.readOnlyWhy;
    return jsonReply(200, out);
}

// Why no game reaches `cells` with `sign` to move (0: whoever moves there), or empty; the sign
// to move is then in `sign`.
Mistake unreachable(unsigned int id, const std::vector<char>& cells, int& sign) {
    const std::string why = positions::unreachable(cells);
    if (!why.empty()) return "no game reaches board " + std::to_string(id) + ": " + why;
    const positions::ToMove next = positions::toMove(cells);
    if ((sign == 1 && next == positions::ToMove::O) ||
        (sign == 2 && next == positions::ToMove::X)) {
        return "no game reaches board " + std::to_string(id) + " with " +
               std::string(1, board::signLetter(sign)) + " to move";
    }
    if (sign == 0) sign = next == positions::ToMove::O ? 2 : 1;
    return "";
}

Reply positionOf(const learning::Table& table, const Request& request) {
    unsigned int id = 0;
    int toMove = 0;
    Mistake problem = firstOf({boardParam(request, id), moverParam(request, toMove)});
    if (!problem.empty()) return errorReply(400, problem);
    const auto marks = board::cellsOf(id);
    const std::vector<char> cells(marks.begin(), marks.end());
    problem = unreachable(id, cells, toMove);
    if (!problem.empty()) return errorReply(400, problem);
    return jsonReply(200, position(table, cells, toMove, Greedy::Policy));
}

// The judgement, kept until the table changes: judging it takes a while. A change is any
// change of the table's bytes, a value learned in the middle of a training run's chunk or of a
// game included; the bytes and the judgement are taken under the table's lock, as one version.
class Judgement {
public:
    explicit Judgement(const learning::Table& table) : table(table) {}
    Reply reply() {
        std::lock_guard<std::mutex> hold(mutex);
        const learning::Table::Hold one(table);
        std::string now = table.encode();
        if (cached.body.empty() || now != judged) {
            cached = jsonReply(200, evaluation(table));
            judged = std::move(now);
        }
        return cached;
    }

private:
    const learning::Table& table;
    std::mutex mutex;
    std::string judged;  // the table's bytes when it was judged
    Reply cached;
};

}  // namespace

void addTableRoutes(Routes& routes, Context& c) {
    routes.add("GET", "/api/summary", [&c](const Request&, const Captures&) { return summary(c); });
    routes.add("GET", "/api/position", [&c](const Request& request, const Captures&) {
        return positionOf(c.table, request);
    });
    auto judgement = std::make_shared<Judgement>(c.table);
    routes.add(
        "GET", "/api/eval",
        [judgement](const Request&, const Captures&) { return judgement->reply(); },
        Routes::Pace::Slow);
}

}  // namespace serve
