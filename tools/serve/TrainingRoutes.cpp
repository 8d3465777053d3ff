// The training room: a run started and stopped from the page, and its events.
//   POST /api/train         {learner, opponent, alfa, delta, epsilon, second, chunk, maxGames,
//                            seed}, train's defaults for those not given
//   POST /api/train/stop    -> {stopping}
//   POST /api/train/resume  -> the stopped run goes on where it stopped
//   GET  /api/train/events  server-sent events (tools/serve/Events.h)

#include <random>

#include "tools/serve/Fields.h"
#include "tools/serve/Limits.h"
#include "tools/serve/Routes.h"

namespace serve {

namespace {

Reply startRun(Context& c, const Request& request) {
    if (c.settings.readOnly) {
        return errorReply(403,
                          "the table is open read-only: start serve without --read-only to train");
    }
    Json body;
    trainloop::Settings s;
    long long seed = -1;
    Mistake problem = readBody(
        request.body,
        {"learner", "opponent", "alfa", "delta", "epsilon", "second", "chunk", "maxGames", "seed"},
        body);
    if (problem.empty()) {
        problem = firstOf({learnerField(body, s), opponentField(body, s),
                           learningField(body, "alfa", learning::Parameter::Alfa, s.alfa),
                           learningField(body, "delta", learning::Parameter::Delta, s.delta),
                           learningField(body, "epsilon", learning::Parameter::Epsilon, s.epsilon),
                           shareField(body, "second", s.second),
                           wholeField(body, "chunk", 1, 999999999, s.chunk),
                           wholeField(body, "maxGames", 1, 999999999, s.maxGames),
                           wholeField(body, "seed", 0, 4294967295LL, seed)});
    }
    if (!problem.empty()) return errorReply(400, problem);
    if ((s.maxGames + s.chunk - 1) / s.chunk > kMostChecks) {
        return errorReply(400, "a run checks at most " + std::to_string(kMostChecks) +
                                   " times: raise chunk to " +
                                   std::to_string((s.maxGames + kMostChecks - 1) / kMostChecks) +
                                   " or more, or lower maxGames");
    }
    s.seed = seed >= 0 ? static_cast<unsigned int>(seed) : std::random_device()();
    if (!c.training.start(s)) return errorReply(409, "a training run is going on: stop it first");
    return jsonReply(202, {{"started", true}, {"seed", s.seed}});
}

Reply resumeRun(Context& c, const Request& request) {
    if (c.settings.readOnly) {
        return errorReply(403,
                          "the table is open read-only: start serve without --read-only to train");
    }
    Json body;
    const Mistake problem = readBody(request.body, {}, body);
    if (!problem.empty()) return errorReply(400, problem);
    if (!c.training.resume()) {
        return errorReply(409, c.training.running() ? "a training run is going on: stop it first"
                                                    : "no run is stopped to be resumed: start one");
    }
    return jsonReply(202, {{"started", true}, {"seed", c.training.seed()}, {"resumed", true}});
}

Reply stopRun(Context& c, const Request& request) {
    Json body;
    const Mistake problem = readBody(request.body, {}, body);
    if (!problem.empty()) return errorReply(400, problem);
    return jsonReply(200, {{"stopping", c.training.stop()}});
}

Reply openStream(Context& c) {
    std::shared_ptr<Feed> feed = c.events.open();
    if (!feed) {
        return errorReply(
            503, "at most " + std::to_string(kMostStreams) + " event streams are open at once");
    }
    Reply r;
    r.contentType = "text/event-stream";
    r.headers.emplace_back("Cache-Control", "no-store");
    r.feed = std::move(feed);
    return r;
}

}  // namespace

void addTrainingRoutes(Routes& routes, Context& c) {
    routes.add("POST", "/api/train",
               [&c](const Request& request, const Captures&) { return startRun(c, request); });
    routes.add("POST", "/api/train/resume",
               [&c](const Request& request, const Captures&) { return resumeRun(c, request); });
    routes.add("POST", "/api/train/stop",
               [&c](const Request& request, const Captures&) { return stopRun(c, request); });
    routes.add("GET", "/api/train/events",
               [&c](const Request&, const Captures&) { return openStream(c); });
}

}  // namespace serve
