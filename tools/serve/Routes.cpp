/*
 * Turns a request into the work that answers it. Router first puts the request to the access
 * rules, and a refusal comes back as a finished reply; a request let in goes to Routes::find,
 * which compares its path with the routes segment by segment and its method after that. The result
 * either carries its reply already or holds a function that the caller runs later.
 */
#include "tools/serve/Routes.h"

#include "tools/serve/WebAssets.h"

namespace serve {

namespace {

// A leading or trailing slash gives an empty segment: "/a/" becomes "", "a", "". Patterns and
// paths are both split here, so they compare alike, and "/a/" does not match "/a".
std::vector<std::string> segmentsOf(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// On false, `captures` may hold part of a match, so it counts only after true.
bool matches(const std::vector<std::string>& pattern, const std::vector<std::string>& path,
             Captures& captures) {
    if (pattern.size() != path.size()) return false;
    captures.clear();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "*") {
            if (path[i].empty()) return false;
            captures.push_back(path[i]);
        } else if (pattern[i] != path[i]) {
            return false;
        }
    }
    return true;
}

// "/apix" is not under the API: the prefix counts only with its slash.
bool isApi(const std::string& path) { return path.compare(0, 5, "/api/") == 0 || path == "/api"; }

}  // namespace

void Routes::add(const std::string& method, const std::string& pattern, Handler handler,
                 Pace pace) {
    routes.push_back(Route{method, segmentsOf(pattern), std::move(handler), pace});
}

Routes::Work Routes::find(const Request& request) const {
    const std::vector<std::string> path = segmentsOf(request.path);
    // HEAD is looked up as GET, so handlers are registered for GET alone.
    const std::string asked = request.method == "HEAD" ? "GET" : request.method;
    std::string allowed;
    Captures captures;
    for (const Route& r : routes) {
        if (!matches(r.segments, path, captures)) continue;
        if (r.method == asked) {
            Work work;
            work.pace = r.pace;
            const Handler& handler = r.handler;
            // The handler and the request are held by reference, so both must outlive the run; the
            // captures are local and are copied.
            work.run = [&handler, &request, captures] { return handler(request, captures); };
            return work;
        }
        // The path matched but not the method: the search goes on, since a later route may have
        // both.
        allowed = r.method;
    }
    Work work;
    if (allowed.empty() && !isApi(request.path)) {
        if (asked == "GET" && pages) {
            const Handler& handler = pages;
            work.run = [&handler, &request] { return handler(request, Captures()); };
            return work;
        }
        allowed = "GET";
    }
    if (allowed.empty()) {
        work.ready = errorReply(404, reasonOf(404));
    } else {
        work.ready = errorReply(405, request.path + " answers " + allowed + " only");
        work.ready.headers.emplace_back("Allow", allowed == "GET" ? "GET, HEAD" : allowed);
    }
    return work;
}

void addPageRoutes(Routes& routes) {
    auto page = [](const Request& request, const Captures&) {
        webassets::Asset asset;
        if (!webassets::find(request.path, asset)) return errorReply(404, reasonOf(404));
        Reply r;
        r.contentType = std::string(asset.contentType);
        r.body = std::string(asset.bytes);
        r.headers.emplace_back("Cache-Control", "no-cache");
        return r;
    };
    routes.otherwise(page);
}

void addRooms(Routes& routes, Context& context) {
    addGameRoutes(routes, context);
    addTableRoutes(routes, context);
    addTrainingRoutes(routes, context);
}

Router::Router(Context& context, const Access& access) : access(access) {
    addRooms(routes, context);
    addPageRoutes(routes);
}

Routes::Work Router::route(const Request& request) const {
    Routes::Work work;
    // `run` stays empty on a refusal, which marks `ready` as the answer.
    if (!access.letsIn(request, work.ready)) return work;
    return routes.find(request);
}

}  // namespace serve
