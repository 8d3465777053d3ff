// The training room: a run started, watched, stopped and resumed from the page, and its events.
//   POST /api/train         {learner, opponent, alfa, delta, epsilon, second, chunk, maxGames,
//                            seed, untilCertified, fromEmpty, pace}, train's defaults for those
//                            not given
//   POST /api/train/check   the same body -> {mistakes}: what a start would refuse, nothing run
//   POST /api/train/pace    {pace} -> {changed}
//   POST /api/train/stop    -> {stopping}
//   POST /api/train/resume  {pace} -> the stopped run goes on where it stopped
//   GET  /api/train/events  server-sent events (tools/serve/Events.h)

#include <map>
#include <mutex>
#include <random>
#include <shared_mutex>

#include "tools/serve/Fields.h"
#include "tools/serve/Limits.h"
#include "tools/serve/Routes.h"

namespace serve {

namespace {

// A run as the page asks for it.
struct Asked {
    trainloop::Settings settings;
    long long seed = -1;  // none given: a fresh one
    long long pace = 0;
    bool fromEmpty = false;
};

// Every field's mistake at once, by the field's name, so that the page shows them all beside
// their fields rather than one after the other.
using Mistakes = std::map<std::string, Mistake>;

Mistakes readAsked(const Json& body, Asked& a) {
    trainloop::Settings& s = a.settings;
    Mistakes found;
    const auto note = [&found](const char* field, Mistake mistake) {
        if (!mistake.empty()) found.emplace(field, std::move(mistake));
    };
    note("learner", learnerField(body, s));
    note("opponent", opponentField(body, s));
    note("alfa", learningField(body, "alfa", learning::Parameter::Alfa, s.alfa));
    note("delta", learningField(body, "delta", learning::Parameter::Delta, s.delta));
    note("epsilon", learningField(body, "epsilon", learning::Parameter::Epsilon, s.epsilon));
    note("second", shareField(body, "second", s.second));
    note("chunk", wholeField(body, "chunk", 1, 999999999, s.chunk));
    note("maxGames", wholeField(body, "maxGames", 1, 999999999, s.maxGames));
    note("seed", wholeField(body, "seed", 0, 4294967295LL, a.seed));
    note("untilCertified", boolField(body, "untilCertified", s.untilCertified));
    note("fromEmpty", boolField(body, "fromEmpty", a.fromEmpty));
    note("pace", wholeField(body, "pace", 0, kMostPace, a.pace));
    if (!found.count("chunk") && !found.count("maxGames") &&
        (s.maxGames + s.chunk - 1) / s.chunk > kMostChecks) {
        note("chunk", "a run checks at most " + std::to_string(kMostChecks) +
                          " times: raise chunk to " +
                          std::to_string((s.maxGames + kMostChecks - 1) / kMostChecks) +
                          " or more, or lower maxGames");
    }
    return found;
}

const std::initializer_list<const char*> kRunFields = {
    "learner", "opponent", "alfa", "delta",          "epsilon",   "second",
    "chunk",   "maxGames", "seed", "untilCertified", "fromEmpty", "pace"};

Json mistakesJson(const Mistakes& found) {
    Json out = Json::object();
    for (const auto& m : found) out[m.first] = m.second;
    return out;
}

// 400 with every mistake: one line of them all, and each by its field.
Reply refused(const Mistakes& found) {
    std::string line;
    for (const auto& m : found) line += (line.empty() ? "" : "; ") + m.second;
    Reply r = jsonReply(400, {{"error", line}, {"mistakes", mistakesJson(found)}});
    return r;
}

Reply checkRun(const Request& request) {
    Json body;
    const Mistake problem = readBody(request.body, kRunFields, body);
    if (!problem.empty()) return errorReply(400, problem);
    Asked asked;
    return jsonReply(200, {{"mistakes", mistakesJson(readAsked(body, asked))}});
}

// Empties the table for a run from nothing: the table as it was is kept beside FILE first,
// and every game ends, since their agents hold its records.
bool emptyTable(Context& c, std::string& why) {
    const std::unique_lock<std::shared_mutex> alone(c.games.tableUse);
    if (!c.keeper.keepBefore(why)) return false;
    c.games.endAll();
    c.table.clear();
    c.keeper.emptied();
    return true;
}

Reply startRun(Context& c, const Request& request) {
    if (c.settings.readOnly) {
        return errorReply(403,
                          "the table is open read-only: start serve without --read-only to train");
    }
    Json body;
    const Mistake problem = readBody(request.body, kRunFields, body);
    if (!problem.empty()) return errorReply(400, problem);
    Asked a;
    const Mistakes found = readAsked(body, a);
    if (!found.empty()) return refused(found);
    trainloop::Settings& s = a.settings;
    s.seed = a.seed >= 0 ? static_cast<unsigned int>(a.seed) : std::random_device()();
    std::string why;
    const auto first = [&]() { return !a.fromEmpty || emptyTable(c, why); };
    switch (c.training.start(s, a.pace, first)) {
        case TrainingRun::Started::Busy:
            return errorReply(409, "a training run is going on: stop it first");
        case TrainingRun::Started::Refused:
            return errorReply(500, why + "; the run did not start, and the table is as it was");
        case TrainingRun::Started::Yes:
            break;
    }
    return jsonReply(202, {{"started", true}, {"seed", s.seed}});
}

Reply paceRun(Context& c, const Request& request) {
    Json body;
    long long pace = 0;
    Mistake problem = readBody(request.body, {"pace"}, body);
    if (problem.empty()) problem = wholeField(body, "pace", 0, kMostPace, pace, /*required=*/true);
    if (!problem.empty()) return errorReply(400, problem);
    return jsonReply(200, {{"changed", c.training.setPace(pace)}});
}

Reply resumeRun(Context& c, const Request& request) {
    if (c.settings.readOnly) {
        return errorReply(403,
                          "the table is open read-only: start serve without --read-only to train");
    }
    Json body;
    long long pace = 0;
    Mistake problem = readBody(request.body, {"pace"}, body);
    if (problem.empty()) problem = wholeField(body, "pace", 0, kMostPace, pace, /*required=*/false);
    if (!problem.empty()) return errorReply(400, problem);
    if (!c.training.resume(pace)) {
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
    // Keeps caches from storing the events and replaying old ones.
    r.headers.emplace_back("Cache-Control", "no-store");
    r.feed = std::move(feed);
    return r;
}

}  // namespace

void addTrainingRoutes(Routes& routes, Context& c) {
    routes.add("POST", "/api/train",
               [&c](const Request& request, const Captures&) { return startRun(c, request); });
    routes.add("POST", "/api/train/check",
               [](const Request& request, const Captures&) { return checkRun(request); });
    routes.add("POST", "/api/train/pace",
               [&c](const Request& request, const Captures&) { return paceRun(c, request); });
    routes.add("POST", "/api/train/resume",
               [&c](const Request& request, const Captures&) { return resumeRun(c, request); });
    routes.add("POST", "/api/train/stop",
               [&c](const Request& request, const Captures&) { return stopRun(c, request); });
    routes.add("GET", "/api/train/events",
               [&c](const Request&, const Captures&) { return openStream(c); });
}

}  // namespace serve
