#pragma once
// What the page's server answers, once a request has been read whole within its limits: the
// access rules (tools/serve/Access.h), then the route its path and method name. The routes are
// small named handlers kept in rooms, each adding its own: the games (GameRoutes.cpp), the
// table and its judgement (TableRoutes.cpp), training and its events (TrainingRoutes.cpp), and
// the page's files here. State changes are POST only; a path that has routes refuses every
// other method with 405, and a path that has none is 404.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/serve/Access.h"
#include "tools/serve/Events.h"
#include "tools/serve/Games.h"
#include "tools/serve/Http.h"
#include "tools/serve/Keeper.h"
#include "tools/serve/Settings.h"
#include "tools/serve/TrainingRun.h"

namespace serve {

// What the routes work on.
struct Context {
    const Settings& settings;
    learning::Table& table;
    Keeper& keeper;
    GameStore& games;
    Events& events;
    TrainingRun& training;
};

// The segments a route's "*" matched, in order.
using Captures = std::vector<std::string>;
using Handler = std::function<Reply(const Request&, const Captures&)>;

class Routes {
public:
    enum class Pace { Quick, Slow };
    // `pattern` is a path whose "*" segments match any one segment that is not empty. A Slow
    // route may take long (a judgement of the whole table), so the server answers it on a
    // thread of its own rather than among the moves.
    void add(const std::string& method, const std::string& pattern, Handler handler,
             Pace pace = Pace::Quick);
    // What a GET of a path outside /api/ that no route names gets.
    void otherwise(Handler handler) { pages = std::move(handler); }

    // The work that answers a request, once judged: a reply ready now, or a handler to run.
    struct Work {
        Reply ready;
        std::function<Reply()> run;  // empty when `ready` is the answer
        Pace pace = Pace::Quick;
    };
    Work find(const Request& request) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
        Pace pace;
    };
    std::vector<Route> routes;
    Handler pages;
};

// The rooms.
void addGameRoutes(Routes& routes, Context& context);
void addTableRoutes(Routes& routes, Context& context);
void addTrainingRoutes(Routes& routes, Context& context);
// The page's files, at every path outside /api/.
void addPageRoutes(Routes& routes);
// Every room's routes but the page's files: what a host that has the page's files served
// otherwise (the page without a server, in the browser) answers with.
void addRooms(Routes& routes, Context& context);

// Every room's routes, behind the access rules.
class Router {
public:
    Router(Context& context, const Access& access);
    Routes::Work route(const Request& request) const;

private:
    const Access& access;
    Routes routes;
};

}  // namespace serve
