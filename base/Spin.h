#pragma once
// A mutex for locks that are held for a few loads and stores, taken by threads that seldom
// meet at them: a thread that finds it taken looks again for a while before it gives its
// processor away, since being put to sleep and woken costs far more than the hold it waits
// for. While the holder stays (one put aside by the system, or writing to a stalled pipe), the
// waiter yields, then naps in steps of 20 microseconds.

#include <atomic>
#include <chrono>
#include <thread>

namespace spin {

class Mutex {
public:
    void lock() {
        while (held.exchange(true, std::memory_order_acquire)) {
            for (int looks = 0; held.load(std::memory_order_relaxed); ++looks) wait(looks);
        }
    }
    bool try_lock() {
        return !held.load(std::memory_order_relaxed) &&
               !held.exchange(true, std::memory_order_acquire);
    }
    void unlock() { held.store(false, std::memory_order_release); }

private:
    static void wait(int looks) {
        if (looks < kSpins) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else if (looks < kYields) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }
    static constexpr int kSpins = 128;
    static constexpr int kYields = 4096;
    std::atomic<bool> held{false};
};

}  // namespace spin
