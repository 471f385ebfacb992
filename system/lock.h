// Interlocked operations on 32-bit words, spin locks and relaxed shared words.
//
// Shared words stay plain uint32_t fields so that the records holding them can
// be zero-filled and copied; every access from more than one thread goes
// through these routines, which are real atomic operations.
#pragma once

#include <atomic>
#include <thread>

#include "system/types.h"

typedef uint32_t SPINLOCK;

inline uint32_t LockCompareExchange(uint32_t *pWord, uint32_t uNew, uint32_t uCompare) {
    std::atomic_ref<uint32_t> a(*pWord);
    a.compare_exchange_strong(uCompare, uNew, std::memory_order_seq_cst);
    return uCompare;
}

inline uint32_t LockIncrement(uint32_t *pWord) {
    return std::atomic_ref<uint32_t>(*pWord).fetch_add(1, std::memory_order_seq_cst) + 1;
}

inline uint32_t LockDecrement(uint32_t *pWord) {
    return std::atomic_ref<uint32_t>(*pWord).fetch_sub(1, std::memory_order_seq_cst) - 1;
}

// Failed tries of a spin-wait between two offers of the processor: a wait
// this long suggests that the thread it waits for is not running.
inline constexpr uint32_t SPIN_TRIES_PER_YIELD = 64;

// One failed try of a spin-wait: a pause for the processor, and now and then
// the processor itself for a thread that has to run before the wait can end.
inline void SpinBackOff(uint32_t uFailedTries) {
    if (uFailedTries % SPIN_TRIES_PER_YIELD == 0) {
        std::this_thread::yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Spins until the lock word changed from 0 to 1; returns the failed attempts.
inline uint32_t AcquireSpinLock(SPINLOCK *pLock) {
    uint32_t uFailed = 0;
    while (LockCompareExchange(pLock, 1, 0) != 0) SpinBackOff(++uFailed);
    return uFailed;
}

// One attempt: FALSE when the lock was taken, TRUE when it was already held.
inline FLAG TryAcquireSpinLock(SPINLOCK *pLock) { return (LockCompareExchange(pLock, 1, 0) != 0) ? TRUE : FALSE; }

inline uint32_t ReleaseSpinLock(SPINLOCK *pLock) { return LockCompareExchange(pLock, 0, 1); }

// Words that threads read without a lock (stop bits, counts of idle helpers).
inline uint32_t AtomicRead(const uint32_t *pWord) {
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t *>(pWord)).load(std::memory_order_relaxed);
}

inline void AtomicWrite(uint32_t *pWord, uint32_t u) {
    std::atomic_ref<uint32_t>(*pWord).store(u, std::memory_order_relaxed);
}

inline void AtomicOr(uint32_t *pWord, uint32_t u) {
    std::atomic_ref<uint32_t>(*pWord).fetch_or(u, std::memory_order_relaxed);
}

inline void AtomicAnd(uint32_t *pWord, uint32_t u) {
    std::atomic_ref<uint32_t>(*pWord).fetch_and(u, std::memory_order_relaxed);
}

// A word that publishes a record: written after the record is complete, and
// read before the record is, so that the reader sees the whole record.
inline uint32_t AtomicReadAcquire(const uint32_t *pWord) {
    return std::atomic_ref<uint32_t>(*const_cast<uint32_t *>(pWord)).load(std::memory_order_acquire);
}

inline void AtomicWriteRelease(uint32_t *pWord, uint32_t u) {
    std::atomic_ref<uint32_t>(*pWord).store(u, std::memory_order_release);
}
