/*
 * Keeps the latest run's events as ready-framed text in one log, which each open stream reads at
 * its own pace through a cursor. Resetting, adding and closing change the shared state under one
 * mutex and then wake the streams with a size only; the text moves when a reader calls take.
 * Streams are held weakly, so a reader that drops its feed gives up its place, and no stream may
 * outlive the Events it refers to.
 */
#include "tools/serve/Events.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace serve {

namespace {

std::string framed(const char* name, const Json& data) {
    // Without indentation the JSON stays on one line, as a data field must, and invalid UTF-8 is
    // replaced instead of throwing.
    return std::string("event: ") + name +
           "\ndata: " + data.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
}

}  // namespace

class Events::Stream : public Feed {
public:
    // A stream leaves the events' list by expiring: its destructor takes no lock, since the
    // last owner may let it go inside a wake, under the events' mutex.
    explicit Stream(Events& events) : events(events) {}

    bool take(std::string& out, std::size_t room) override {
        std::lock_guard<std::mutex> hold(events.mutex);
        if (events.closed) return false;
        // A stream starts at run 0 and the log at run 1, so the first take, like the first after a
        // reset, begins at the log's oldest event.
        if (run != events.run) {
            run = events.run;
            next = 0;
        }
        const std::vector<std::string>& logged = events.log;
        const std::size_t start = out.size();
        for (; next < logged.size(); ++next) {
            // The first event goes out whatever its size, or one larger than the room would block
            // the stream for good. With room 100 and events of 60 and 50 bytes, the second waits,
            // as 110 exceeds 100.
            if (out.size() > start && out.size() + logged[next].size() - start > room) break;
            out += logged[next];
        }
        return true;
    }

    void onNew(std::function<void(std::size_t)> callback) override {
        std::lock_guard<std::mutex> hold(events.mutex);
        wake = std::move(callback);
    }

    // Under the events' mutex.
    void woken(std::size_t bytes) const {
        if (wake) wake(bytes);
    }

private:
    Events& events;
    unsigned long run = 0;
    std::size_t next = 0;
    std::function<void(std::size_t)> wake;
};

Events::Events(int mostStreams) : most(mostStreams) {
    log.push_back(framed("reset", {{"seed", nullptr}, {"running", false}}));
}

Events::~Events() { close(); }

void Events::notify(std::size_t bytes) {
    for (const std::weak_ptr<Stream>& weak : streams) {
        if (const std::shared_ptr<Stream> s = weak.lock()) s->woken(bytes);
    }
}

void Events::reset(const Json& data) {
    std::string event = framed("reset", data);
    std::lock_guard<std::mutex> hold(mutex);
    ++run;
    log.clear();
    const std::size_t size = event.size();
    log.push_back(std::move(event));
    notify(size);
}

void Events::add(const char* name, const Json& data) {
    std::string event = framed(name, data);
    std::lock_guard<std::mutex> hold(mutex);
    const std::size_t size = event.size();
    log.push_back(std::move(event));
    notify(size);
}

std::shared_ptr<Feed> Events::open() {
    std::lock_guard<std::mutex> hold(mutex);
    // Dropped streams stay in the list until this sweep, so it has to come before the limit is
    // tested.
    streams.erase(std::remove_if(streams.begin(), streams.end(),
                                 [](const std::weak_ptr<Stream>& s) { return s.expired(); }),
                  streams.end());
    if (closed || static_cast<int>(streams.size()) >= most) return nullptr;
    auto stream = std::make_shared<Stream>(*this);
    streams.push_back(stream);
    return stream;
}

void Events::close() {
    std::lock_guard<std::mutex> hold(mutex);
    if (closed) return;
    closed = true;
    notify(0);
}

}  // namespace serve
