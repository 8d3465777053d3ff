// The table room: what the table holds and how it plays, read without changing it, and the
// choice a run from an empty table leaves, between the new table and the one kept beside FILE.
//   GET  /api/summary                       the file, its records, the bounds
//   GET  /api/position?board=ID&toMove=X|O  a position with its values and outcomes
//   GET  /api/eval                          the judgement of the whole table
//   POST /api/table/keep                    keeps the table as it is: the copy is removed
//   POST /api/table/restore                 back to the copy: it becomes the table, saved

#include <mutex>
#include <optional>
#include <shared_mutex>

#include "base/Text.h"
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
    const std::string before = c.keeper.beforeCopy();
    Json out = {
        {"file", c.settings.file},
        {"readOnly", c.settings.readOnly},
        {"learnAllowed", c.settings.learn},
        {"records", c.table.size()},
        {"learned", learned},
        {"certifiedCopy", copy.empty() ? Json(nullptr) : Json(copy)},
        {"before", before.empty() ? Json(nullptr) : Json(before)},
        {"beforeName", c.keeper.beforeName()},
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

// The refusal of a request to choose between the tables when there is no choice to make.
std::optional<Reply> noChoice(Context& c, const Request& request) {
    if (c.settings.readOnly) return errorReply(403, "the table is open read-only");
    Json body;
    const Mistake problem = readBody(request.body, {}, body);
    if (!problem.empty()) return errorReply(400, problem);
    if (c.keeper.beforeCopy().empty()) {
        return errorReply(409, "no table is kept from before a run from an empty table");
    }
    return std::nullopt;
}

const char* const kRunning = "a training run is going on: stop it, or let it end, first";

Reply keepTable(Context& c, const Request& request) {
    if (std::optional<Reply> refusal = noChoice(c, request)) return std::move(*refusal);
    bool dropped = false;
    std::string why;
    if (!c.training.whileIdle([&] { dropped = c.keeper.dropBefore(why); })) {
        return errorReply(409, kRunning);
    }
    if (!dropped) return errorReply(500, why);
    return jsonReply(200, {{"kept", true}, {"records", c.table.size()}});
}

Reply restoreTable(Context& c, const Request& request) {
    if (std::optional<Reply> refusal = noChoice(c, request)) return std::move(*refusal);
    learning::Table copy;
    std::string why;
    if (!c.keeper.readBefore(copy, why)) return errorReply(409, why);
    bool saved = false;
    const bool idle = c.training.whileIdle([&] {
        // Every game ends first: their agents hold records of the table.
        const std::unique_lock<std::shared_mutex> alone(c.games.tableUse);
        c.games.endAll();
        c.table.clear();
        copy.forEach([&](AiState& r) {
            c.table.insertIfAbsent(r.getBoardId(), r.getActionsAvailable(), r.getQ(),
                                   r.getWinner());
        });
        saved = c.keeper.restored();
    });
    if (!idle) return errorReply(409, kRunning);
    if (!saved) {
        return errorReply(500, "the table is back as it was, but " +
                                   text::escapeName(c.settings.file) +
                                   " could not be saved; the copy stays");
    }
    return jsonReply(200, {{"restored", true}, {"records", c.table.size()}});
}

}  // namespace

void addTableRoutes(Routes& routes, Context& c) {
    routes.add("GET", "/api/summary", [&c](const Request&, const Captures&) { return summary(c); });
    routes.add("GET", "/api/position", [&c](const Request& request, const Captures&) {
        return positionOf(c.table, request);
    });
    routes.add("POST", "/api/table/keep",
               [&c](const Request& request, const Captures&) { return keepTable(c, request); });
    routes.add("POST", "/api/table/restore",
               [&c](const Request& request, const Captures&) { return restoreTable(c, request); });
    auto judgement = std::make_shared<Judgement>(c.table);
    routes.add(
        "GET", "/api/eval",
        [judgement](const Request&, const Captures&) { return judgement->reply(); },
        Routes::Pace::Slow);
}

}  // namespace serve
