// The games room: a new game, a game as it stands, and a move in it.
//   POST /api/games             {opponent, first, learn} -> 201 the game
//   GET  /api/games/ID          -> the game
//   POST /api/games/ID/moves    {cell} -> the game after the move and the agent's answer

#include <shared_mutex>

#include "board/Common.h"
#include "tools/serve/Fields.h"
#include "tools/serve/Limits.h"
#include "tools/serve/Routes.h"

namespace serve {

namespace {

// Copies the game to JSON under its mutex and builds the reply after letting go, so turning it
// into text does not hold up another request for the same game.
Reply gameReply(int status, Game& game, const std::string& id) {
    Json out;
    {
        std::lock_guard<std::mutex> hold(game.mutex);
        out = game.json();
    }
    out["id"] = id;
    return jsonReply(status, out);
}

Reply noGame(const std::string& id) { return errorReply(404, "there is no game " + quoted(id)); }

Reply newGame(Context& c, const Request& request) {
    Json body;
    std::string opponent = "q", first = "random";
    bool learn = false;
    Mistake problem = readBody(request.body, {"opponent", "first", "learn"}, body);
    if (problem.empty()) {
        problem = firstOf({wordField(body, "opponent", namedplayers::gameOpponents(), opponent),
                           wordField(body, "first", {"me", "agent", "random"}, first),
                           boolField(body, "learn", learn)});
    }
    if (!problem.empty()) return errorReply(400, problem);
    if (learn && !namedplayers::readsTable(opponent)) {
        return errorReply(400, "only the table's agents learn: opponent q or sarsa");
    }
    if (learn && !c.settings.learn) {
        return errorReply(403, "learning is off: start serve with --learn to let games learn");
    }
    const bool personFirst = first == "me" || (first == "random" && rndf() < 0.5f);
    // The agent holds records of the table from its first move on.
    const std::shared_lock<std::shared_mutex> use(c.games.tableUse);
    const namedplayers::Learning learning{learn, c.settings.alfa, c.settings.delta,
                                          c.settings.epsilon};
    auto game = std::make_shared<Game>(opponent, c.table, learning, personFirst);
    // An agent that opens has met its first position, whether or not the game is kept.
    if (game->learns() && !personFirst) c.keeper.learned();
    std::string id;
    switch (c.games.add(game, id)) {
        case GameStore::Added::Full:
            return errorReply(503, "there are " + std::to_string(kMostGames) +
                                       " unfinished games, the most kept; finish one, or wait "
                                       "for one to stay idle for the idle time");
        case GameStore::Added::NoId:
            return errorReply(503, "the kernel gives no random bytes for a game's id");
        case GameStore::Added::Kept:
            break;
    }
    return gameReply(201, *game, id);
}

Reply showGame(Context& c, const std::string& id) {
    const std::shared_ptr<Game> game = c.games.find(id);
    if (!game) return noGame(id);
    return gameReply(200, *game, id);
}

// What a request that holds a game ended for a change of the whole table gets.
Reply goneGame(const std::string& id) {
    return errorReply(404, "the game " + quoted(id) +
                               " ended when the whole table changed (a run from an empty "
                               "table, or the table as it was restored): start a new one");
}

Reply move(Context& c, const Request& request, const std::string& id) {
    const std::shared_lock<std::shared_mutex> use(c.games.tableUse);
    const std::shared_ptr<Game> game = c.games.find(id);
    if (!game) return noGame(id);
    Json body;
    long long cell = -1;
    Mistake problem = readBody(request.body, {"cell"}, body);
    if (problem.empty()) problem = wholeField(body, "cell", 0, 8, cell, /*required=*/true);
    if (!problem.empty()) return errorReply(400, problem);
    Json out;
    bool ended = false;
    {
        std::lock_guard<std::mutex> hold(game->mutex);
        if (game->gone()) return goneGame(id);
        problem = game->personMoves(static_cast<int>(cell));
        if (!problem.empty()) return errorReply(400, problem);
        out = game->json();
        ended = game->over();
    }
    if (ended) c.games.ended(id);
    bool saved = false;
    if (game->learns()) {
        c.keeper.learned();
        if (ended) saved = c.keeper.save();
    }
    out["id"] = id;
    out["personMove"] = cell;
    out["saved"] = saved;
    return jsonReply(200, out);
}

}  // namespace

// The handlers keep a reference to the context, so it must outlive the routes. id[0] is the part
// of the path that stood for the '*'.
void addGameRoutes(Routes& routes, Context& c) {
    routes.add("POST", "/api/games",
               [&c](const Request& request, const Captures&) { return newGame(c, request); });
    routes.add("GET", "/api/games/*",
               [&c](const Request&, const Captures& id) { return showGame(c, id[0]); });
    routes.add("POST", "/api/games/*/moves", [&c](const Request& request, const Captures& id) {
        return move(c, request, id[0]);
    });
}

}  // namespace serve
