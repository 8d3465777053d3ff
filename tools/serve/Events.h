#pragma once
// The events of the latest training run, as server-sent events: a `reset` that opens the run
// (there is one before any run, for "no run yet"), a `check` after each check, and a `done`
// when it ends. A stream that opens replays the run from its reset and then follows it live;
// when a new run starts, every stream goes on from the new run's reset. At most a fixed number
// of streams are open at once, each held by a thread of the server.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tools/serve/Views.h"

namespace serve {

class Events {
public:
    explicit Events(int mostStreams);

    // Starts a new run's log with its `reset`.
    void reset(const Json& data);
    void add(const char* name, const Json& data);

    // Where a stream is in the log.
    struct Cursor {
        unsigned long run = 0;
        std::size_t next = 0;
    };
    enum class Wait { Sent, Quiet, Closed };
    // Appends to `out` the events past `cursor` ("event: NAME\ndata: JSON\n\n" each), waiting
    // up to `quiet` for one: Quiet when none came, Closed once the log is closed.
    Wait next(Cursor& cursor, std::string& out, std::chrono::milliseconds quiet);
    // Ends every stream: next answers Closed from now on.
    void close();

    // Takes a stream's place; false when all are taken or the log is closed.
    bool openStream();
    void closeStream();

private:
    const int most;
    std::mutex mutex;
    std::condition_variable changed;
    unsigned long run = 1;
    std::vector<std::string> log;
    int streams = 0;
    bool closed = false;
};

}  // namespace serve
