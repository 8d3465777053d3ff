#include "tools/serve/Events.h"

namespace serve {

namespace {

std::string framed(const char* name, const Json& data) {
    return std::string("event: ") + name +
           "\ndata: " + data.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
}

}  // namespace

Events::Events(int mostStreams) : most(mostStreams) {
    log.push_back(framed("reset", {{"seed", nullptr}, {"running", false}}));
}

void Events::reset(const Json& data) {
    {
        std::lock_guard<std::mutex> hold(mutex);
        ++run;
        log.clear();
        log.push_back(framed("reset", data));
    }
    changed.notify_all();
}

void Events::add(const char* name, const Json& data) {
    std::string event = framed(name, data);
    {
        std::lock_guard<std::mutex> hold(mutex);
        log.push_back(std::move(event));
    }
    changed.notify_all();
}

Events::Wait Events::next(Cursor& cursor, std::string& out, std::chrono::milliseconds quiet) {
    std::unique_lock<std::mutex> hold(mutex);
    auto ready = [&] { return closed || cursor.run != run || cursor.next < log.size(); };
    if (!changed.wait_for(hold, quiet, ready)) return Wait::Quiet;
    if (closed) return Wait::Closed;
    if (cursor.run != run) cursor = Cursor{run, 0};
    for (; cursor.next < log.size(); ++cursor.next) out += log[cursor.next];
    return Wait::Sent;
}

void Events::close() {
    {
        std::lock_guard<std::mutex> hold(mutex);
        closed = true;
    }
    changed.notify_all();
}

bool Events::openStream() {
    std::lock_guard<std::mutex> hold(mutex);
    if (closed || streams >= most) return false;
    ++streams;
    return true;
}

void Events::closeStream() {
    std::lock_guard<std::mutex> hold(mutex);
    --streams;
}

}  // namespace serve
