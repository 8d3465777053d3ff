#include "board/Stop.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>

namespace {

std::atomic<int> gStatus{0};
std::atomic<int> gSignals{0};
int gNoInput = -1;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void onSignal(int signal) {
    if (gSignals.fetch_add(1) > 0) {
        // Asked twice: the data file is whole whatever we were doing, since a save replaces
        // it in one step.
        ::_exit(128 + signal);
    }
    int none = 0;
    gStatus.compare_exchange_strong(none, 128 + signal);
    // Interrupted system calls restart, so that no write is cut short; a read waiting at the
    // prompt restarts too, on descriptor 0, which from now on is /dev/null: it ends at once.
    if (gNoInput >= 0) ::dup2(gNoInput, 0);
}

}  // namespace

namespace stop {

void installHandlers() {
    gNoInput = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &action, nullptr);
}

void request(int status) {
    int none = 0;
    gStatus.compare_exchange_strong(none, status);
}

bool requested() { return gStatus.load(std::memory_order_relaxed) != 0; }

int status() { return gStatus.load(); }

}  // namespace stop
