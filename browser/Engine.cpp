/*
 * Answers the page's requests in process, by looking up a route and running its work over a table
 * held in memory. Construction loads the table and then adds the rooms; a training run is carried
 * forward by calls to step. A reply that carries a feed hands it to the engine, and events drains
 * it on later calls. Messages gather in err until said takes them, and read decodes a file into a
 * table of its own, apart from the engine's.
 */
#include "browser/Engine.h"

#include <chrono>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>

#include "base/Text.h"
#include "service/Words.h"
#include "storage/DataFile.h"
#include "tools/common/DataFiles.h"
#include "tools/serve/Limits.h"

namespace browser {

namespace {

serve::Settings settingsOf(bool readOnly) {
    serve::Settings s;
    s.file = kTableFile;
    s.readOnly = readOnly;
    if (readOnly) {
        s.readOnlyWhy =
            "another tab of this page keeps the table in this browser; close that tab and "
            "reload this one to train here";
    }
    // The person's own table: its games may learn, with the program's parameters.
    s.learn = !readOnly;
    return s;
}

}  // namespace

// Members are built in the header's order, not this list's: err, settings and table must stay
// declared above keeper, and keeper and log above run, which takes them.
Engine::Engine(bool readOnly)
    : settings(settingsOf(readOnly)),
      keeper(table, settings.file, readOnly, err),
      games(std::chrono::minutes(settings.idleMinutes), serve::kMostGames),
      log(serve::kMostStreams),
      run(table, keeper, log, serve::TrainingRun::Host::Steps),
      context{settings, table, keeper, games, log, run} {
    datafiles::load("serve", settings.file, table, err);
    keeper.loaded();
    serve::addRooms(routes, context);
}

// Runs before the members are destroyed, while the table, keeper and log given to the run still
// exist.
Engine::~Engine() { run.shutdown(); }

serve::Reply Engine::answer(const std::string& method, const std::string& target,
                            const std::string& body) {
    serve::Request request;
    request.method = method;
    const std::size_t query = target.find('?');
    // For "/a?b=1" the path is "/a" and the query "b=1"; with no question mark, substr takes the
    // whole target.
    request.path = target.substr(0, query);
    if (query != std::string::npos) request.query = target.substr(query + 1);
    request.hasBody = !body.empty();
    request.body = body;
    games.expire();
    serve::Reply reply;
    try {
        const serve::Routes::Work work = routes.find(request);
        reply = work.run ? work.run() : work.ready;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, which would otherwise take it.
        return serve::errorReply(500, "the page ran out of memory");
    } catch (const std::exception& e) {
        return serve::errorReply(500, std::string("the engine failed: ") + e.what());
    }
    // A new feed replaces the one before; a reply without one leaves the open stream alone.
    if (reply.feed) feed = std::move(reply.feed);
    return reply;
}

bool Engine::step(long long most) { return run.step(most); }

long long Engine::dueIn() { return run.dueIn(); }

bool Engine::training() const { return run.running(); }

std::string Engine::events() {
    std::string out;
    // When take returns false the feed is dropped, but what it put in out is still returned.
    if (feed && !feed->take(out, std::numeric_limits<std::size_t>::max())) feed.reset();
    return out;
}

std::string Engine::said() {
    std::string out = err.str();
    err.str("");
    return out;
}

std::string Engine::tableBytes() const {
    const learning::Table::Hold hold(table);
    return table.encode();
}

serve::Json Engine::read(const std::string& name, const std::string& bytes) {
    // A fresh table for each read, so that records of an earlier file do not mix with these.
    lastRead = std::make_unique<learning::Table>();
    std::size_t learned = 0;
    datafile::MemorySource source(bytes.data(), bytes.size());
    const datafile::DecodeResult result = datafile::decodeRecords(source, [&](datafile::Record& r) {
        learned += learning::Table::trained(r.qValues);
        lastRead->add(r);
    });
    // As `trisolo-tools check` says it.
    std::string check =
        "file: " + text::escapeName(name) + "\nrecords: " + std::to_string(result.records) +
        "\nrecords with a learned value: " + std::to_string(learned) + "\nfirst problem: ";
    check += result.clean()
                 ? std::string("none")
                 : "at byte " + std::to_string(result.offset) + ": " + words::reason(result);
    return {{"name", name},
            {"records", result.records},
            {"learned", learned},
            {"clean", result.clean()},
            {"offset", result.offset},
            {"reason", result.clean() ? serve::Json(nullptr) : serve::Json(words::reason(result))},
            {"check", check}};
}

std::string Engine::readTable() const { return lastRead ? lastRead->encode() : std::string(); }

}  // namespace browser
