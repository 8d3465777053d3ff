#include "python/Exit.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

namespace python {

namespace py = pybind11;

namespace {

struct State {
    std::mutex lock;
    std::condition_variable done;
    bool exiting = false;
    // Work without the interpreter's lock, in all threads and in each thread: a forked child
    // keeps only its own thread's.
    int active = 0;
    std::map<std::atomic<bool>*, std::thread::id> runs;
};

// For the life of the process; made afresh in a forked child, whose copy of the mutex another
// thread may have held, the old one left as it is.
State* gState = new State;
thread_local int tActive = 0;

void waitAtExit() {
    State& s = *gState;
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        s.exiting = true;
        for (auto& [stop, thread] : s.runs) stop->store(true);
    }
    // The other threads need the interpreter's lock to come back.
    const py::gil_scoped_release release;
    std::unique_lock<std::mutex> hold(s.lock);
    s.done.wait(hold, [&] { return s.active == tActive; });
}

void afterForkInChild() {
    auto* fresh = new State;
    fresh->exiting = gState->exiting;
    fresh->active = tActive;
    for (const auto& [stop, thread] : gState->runs) {
        if (thread == std::this_thread::get_id()) fresh->runs.emplace(stop, thread);
    }
    gState = fresh;
}

}  // namespace

WithoutLock::WithoutLock() {
    State& s = *gState;
    {
        const std::lock_guard<std::mutex> hold(s.lock);
        if (s.exiting) return;
        ++s.active;
    }
    ++tActive;
    released.emplace();
}

WithoutLock::~WithoutLock() {
    if (!released) return;
    try {
        released.reset();
        --tActive;
        State& s = *gState;
        const std::lock_guard<std::mutex> hold(s.lock);
        --s.active;
        s.done.notify_all();
    } catch (...) {
        // The interpreter's lock not taken back, or the count not kept: nothing of the
        // module's can go on.
        std::terminate();
    }
}

StopAtExit::StopAtExit(std::atomic<bool>& stop) : stop(stop) {
    State& s = *gState;
    const std::lock_guard<std::mutex> hold(s.lock);
    if (s.exiting) stop = true;
    s.runs.emplace(&stop, std::this_thread::get_id());
}

StopAtExit::~StopAtExit() {
    State& s = *gState;
    const std::lock_guard<std::mutex> hold(s.lock);
    s.runs.erase(&stop);
}

bool exiting() {
    State& s = *gState;
    const std::lock_guard<std::mutex> hold(s.lock);
    return s.exiting;
}

void bindExit(py::module_& m) {
    py::module_::import("atexit").attr("register")(py::cpp_function(&waitAtExit));
    py::module_::import("os").attr("register_at_fork")(py::arg("after_in_child") =
                                                           py::cpp_function(&afterForkInChild));
    (void)m;
}

}  // namespace python
