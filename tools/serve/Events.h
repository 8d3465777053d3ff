#pragma once
// The events of the latest training run, as server-sent events: a `reset` that opens the run
// (there is one before any run, for "no run yet"), a `check` after each check, and a `done`
// when it ends. A stream that opens replays the run from its reset and then follows it live;
// when a new run starts, every stream goes on from the new run's reset. At most a fixed number
// of streams are open at once. A stream holds no thread: it takes its bytes when its
// connection can send them, and is woken when there are new ones.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/serve/Json.h"

namespace serve {

// The bytes of one open stream, taken as its reader makes room for them.
class Feed {
public:
    virtual ~Feed() = default;
    // Appends to `out` the bytes past those taken so far, whole events only, at most `most`
    // bytes unless one event is larger. False once the feed has ended.
    virtual bool take(std::string& out, std::size_t most) = 0;
    // Calls `wake` with the size of each event added from now on, and once with 0 when the
    // feed ends, on the thread that adds it; `wake` must not block or call the feed.
    virtual void onNew(std::function<void(std::size_t)> wake) = 0;
};

class Events {
public:
    explicit Events(int mostStreams);
    ~Events();

    // Starts a new run's log with its `reset`.
    void reset(const Json& data);
    void add(const char* name, const Json& data);

    // A new stream; null when all are taken or the log is closed.
    std::shared_ptr<Feed> open();
    // Ends every stream; no stream opens from now on.
    void close();

private:
    class Stream;
    void notify(std::size_t bytes);

    const int most;
    std::mutex mutex;
    unsigned long run = 1;
    std::vector<std::string> log;
    std::vector<std::weak_ptr<Stream>> streams;
    bool closed = false;
};

}  // namespace serve
