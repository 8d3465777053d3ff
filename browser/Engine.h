#pragma once
// The page's engine in the browser, the page without a server: serve's rooms
// (tools/serve/Routes.h) over a table held in memory, answering the requests that the page's
// worker hands it, with a training run played in steps between them (a page's worker has no
// threads to give it, and hears the page only between steps). Its table is the browser's file
// of that name (browser/FileStore.h), loaded when it starts and saved there after every check
// of a run and every learning game, for the worker to keep in IndexedDB.

#include <memory>
#include <sstream>
#include <string>

#include "learning/Table.h"
#include "tools/serve/Events.h"
#include "tools/serve/Games.h"
#include "tools/serve/Http.h"
#include "tools/serve/Json.h"
#include "tools/serve/Keeper.h"
#include "tools/serve/Routes.h"
#include "tools/serve/Settings.h"
#include "tools/serve/TrainingRun.h"

namespace browser {

// The name of the table among the browser's files, and of the file a download gives.
constexpr const char* kTableFile = "agents.dat";

class Engine {
public:
    // `readOnly`: another tab keeps the table, and this one only reads it (no training, no
    // learning games, no saves).
    explicit Engine(bool readOnly);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The answer to one of the page's requests: its method, its path with the query, its body.
    serve::Reply answer(const std::string& method, const std::string& target,
                        const std::string& body);
    // Plays the run going on for at most `most` more games; false when none is going on.
    bool step(long long most);
    // The milliseconds until the run's pace lets its next game begin (0: at once).
    long long dueIn();
    bool training() const;
    // The events of the stream the page opened (GET /api/train/events), since the last call,
    // framed as the stream frames them.
    std::string events();
    // What the engine said since the last call, one line each ("trisolo-tools serve: ...").
    std::string said();
    // The table as the data file holds it: what train writes.
    std::string tableBytes() const;

    // What the program's reader makes of `bytes`, a data file named `name`, in check's words:
    // {name, records, learned, clean, offset, reason, check}; the table read stays for
    // readTable().
    serve::Json read(const std::string& name, const std::string& bytes);
    // The table the last read() read, as the data file holds it: the records before its first
    // problem, in the program's order.
    std::string readTable() const;

private:
    std::ostringstream err;
    serve::Settings settings;
    learning::Table table;
    serve::Keeper keeper;
    serve::GameStore games;
    serve::Events log;
    serve::TrainingRun run;
    serve::Context context;
    serve::Routes routes;
    std::shared_ptr<serve::Feed> feed;
    std::unique_ptr<learning::Table> lastRead;
};

}  // namespace browser
