#include "base/Stop.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

// Set once, in this order: the claim decides the first request, the cause and detail follow,
// and the status makes the request visible.
std::atomic<bool> gClaimed{false};
std::atomic<int> gCause{0};
std::atomic<int> gDetail{0};
std::atomic<int> gStatus{0};
std::atomic<int> gSignals{0};
int gNoInput = -1;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs lock-free flags");

// The temporary file a second signal removes. The path is written only while the state is
// Idle; the handler takes it (Set to Taken) before it reads it, so that it never reads a path
// being rewritten, and a Taken state is never given back, since the process is ending.
enum PendingState : int { kIdle, kSet, kTaken };
std::atomic<int> gPendingState{kIdle};
char gPendingPath[PATH_MAX];
// The saver's thread, and whether it is creating the file at this moment: a second signal
// taken on another thread waits for the creation to end before it removes the name, so that
// no file made just after the removal is left behind.
std::atomic<long> gSaverThread{0};
std::atomic<bool> gCreating{false};
static_assert(std::atomic<long>::is_always_lock_free, "the signal handler needs lock-free flags");

long threadId() { return static_cast<long>(::gettid()); }
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free flags");

// What a run that has run out of memory still needs for its summary and its save; given back
// once, by whichever thread fails first.
std::atomic<void*> gReserve{std::malloc(1 << 20)};

int statusOf(stop::Cause cause, int detail) {
    switch (cause) {
        case stop::Cause::Signal:
            return 128 + detail;
        case stop::Cause::ClosedPipe:
            return 128 + SIGPIPE;
        case stop::Cause::Output:
        case stop::Cause::Memory:
            return 1;
        case stop::Cause::None:
            break;
    }
    return 0;
}

// Async-signal-safe: atomics only.
void claim(stop::Cause cause, int detail) {
    bool none = false;
    if (!gClaimed.compare_exchange_strong(none, true)) return;
    gCause.store(static_cast<int>(cause));
    gDetail.store(detail);
    gStatus.store(statusOf(cause, detail));
}

// Gives back the memory kept, and asks the run to stop.
void giveBackReserve() {
    std::free(gReserve.exchange(nullptr));
    claim(stop::Cause::Memory, 0);
}

// A failed operator new: the memory kept is given back before the failure unwinds, since the
// unwinding may allocate itself (a JSON value that frees a tree of values first gathers its
// branches, in a destructor, where a second failure would end the process).
void onNoMemory() {
    giveBackReserve();
    throw std::bad_alloc();
}

// C linkage, as the C library's handlers have; static, because the anonymous namespace does not
// keep a C name out of the program's symbols.
extern "C" {
static void onSignal(int signal) {
    if (gSignals.fetch_add(1) > 0) {
        // Asked twice: the data file is whole whatever we were doing, since a save replaces
        // it in one step; only the temporary file of a save in progress is to be removed.
        int set = kSet;
        if (gPendingState.compare_exchange_strong(set, kTaken)) {
            ::unlink(gPendingPath);
            if (gSaverThread.load() != threadId()) {
                // At most a fifth of a second for an open() under way on the saver's thread;
                // once it has returned, the file it made is removed here.
                const timespec pause{0, 1000000};
                for (int waited = 0; gCreating.load() && waited < 200; ++waited) {
                    ::nanosleep(&pause, nullptr);
                }
                ::unlink(gPendingPath);
            }
        }
        ::_exit(128 + signal);
    }
    claim(stop::Cause::Signal, signal);
    // Interrupted system calls restart, so that no write is cut short; a read waiting at the
    // prompt restarts too, on descriptor 0, which from now on is /dev/null: it ends at once.
    if (gNoInput >= 0) ::dup2(gNoInput, 0);
}
}

}  // namespace

namespace stop {

void installHandlers() {
    gNoInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGXCPU}) ::sigaction(s, &action, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
    std::set_new_handler(onNoMemory);
}

void request(Cause cause, int detail) { claim(cause, detail); }

void outOfMemory() { giveBackReserve(); }

bool requested() { return gStatus.load(std::memory_order_acquire) != 0; }

Cause cause() { return requested() ? static_cast<Cause>(gCause.load()) : Cause::None; }

int detail() { return requested() ? gDetail.load() : 0; }

int status() { return gStatus.load(); }

void removeOnHardStop(const char* path) {
    const std::size_t size = std::strlen(path);
    if (size >= sizeof gPendingPath) return;
    // A file still set is replaced: one save at a time has a temporary file.
    if (gPendingState.load() != kIdle) keepOnHardStop();
    std::memcpy(gPendingPath, path, size + 1);
    gSaverThread.store(threadId());
    gPendingState.store(kSet);
}

void creating() { gCreating.store(true); }

void created() {
    gCreating.store(false);
    // A second signal took the name while the file was being made: the handler may have
    // removed the name before the file had it, so the file is removed here, and the process
    // is ending.
    if (gPendingState.load() == kTaken) {
        ::unlink(gPendingPath);
        for (;;) ::pause();
    }
}

void keepOnHardStop() {
    int set = kSet;
    if (gPendingState.compare_exchange_strong(set, kIdle) || set == kIdle) return;
    // The handler has taken the path and ends the process.
    for (;;) ::pause();
}

}  // namespace stop
