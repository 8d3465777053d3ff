#pragma once
// The interpreter's exit and the module's work without the interpreter's lock (the GIL).
//
// Once the interpreter has begun to finalize, Python ends on the spot any thread that asks for
// the lock again (pthread_exit, an unwinding that C++ cannot let through a destructor), and that
// ends the whole process: a training run still going in a daemon thread, or in a thread left
// behind by a Ctrl-C, would abort the interpreter at exit. So every piece of work done without
// the lock is counted, and at exit (an atexit function: it runs after the threads that are no
// daemons have been joined, and before finalization) the training runs still going are asked to
// stop after the game in progress, and the exit waits until every such piece of work has taken
// the lock back. From then on nothing lets the lock go: a load, a save or a judgement runs
// holding it, and a training run that starts then stops before its first game.

#include <pybind11/pybind11.h>

#include <atomic>
#include <optional>

namespace python {

// Work without the interpreter's lock for the life of the object, counted for the exit; once
// the exit has begun, the lock is kept. Made and destroyed with the lock held.
class WithoutLock {
public:
    WithoutLock();
    ~WithoutLock();
    WithoutLock(const WithoutLock&) = delete;
    WithoutLock& operator=(const WithoutLock&) = delete;

private:
    std::optional<pybind11::gil_scoped_release> released;
};

// A training run's stop flag, set by the exit for the life of the object (at once, when the
// exit has begun).
class StopAtExit {
public:
    explicit StopAtExit(std::atomic<bool>& stop);
    ~StopAtExit();
    StopAtExit(const StopAtExit&) = delete;
    StopAtExit& operator=(const StopAtExit&) = delete;

private:
    std::atomic<bool>& stop;
};

// Whether the exit has begun.
bool exiting();

// Registers the exit's wait with atexit, and a fork's reset of the counts in the child (whose
// only thread is the one that forked).
void bindExit(pybind11::module_& m);

}  // namespace python
