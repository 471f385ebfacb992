// Sleeping until another thread makes a change, instead of polling for it.
//
// The thread that makes the change makes it first and then wakes the
// sleepers under the signal's lock; a sleeper looks at the change under the
// same lock, so it cannot miss the wake-up. A sleeper also looks again now
// and then when nobody wakes it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

struct WAKE_SIGNAL {
    std::mutex lock;
    std::condition_variable changed;
};

// A signal that is never destroyed: threads that are never joined may still
// sleep on it or wake others while the process exits.
inline WAKE_SIGNAL &NewWakeSignal() { return *new WAKE_SIGNAL; }

// Returns once fnDone() holds, looking at it again at least every recheck.
template <typename DONE> void SleepUntil(WAKE_SIGNAL &s, DONE fnDone, std::chrono::milliseconds recheck) {
    std::unique_lock<std::mutex> lock(s.lock);
    while (!fnDone()) s.changed.wait_for(lock, recheck);
}

// Wakes every thread that sleeps on the signal, so that it looks again.
inline void WakeSleepers(WAKE_SIGNAL &s) {
    std::lock_guard<std::mutex> lock(s.lock);
    s.changed.notify_all();
}
