// System services: memory blocks, locks, bit routines, the random-number generator, text formatters.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "system/bitboard.h"
#include "system/lock.h"
#include "system/mersenne.h"
#include "system/unix.h"
#include "system/util.h"

// Size 0 is in the list on purpose: it too must yield a non-null, aligned block, for which the
// byte loop has nothing to check.
TEST(Memory, BlocksAreZeroedAndAligned) {
    for (size_t n : {0u, 1u, 7u, 16u, 1000u}) {
        char *p = static_cast<char *>(SystemAllocateMemory(n));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        for (size_t i = 0; i < n; i++) EXPECT_EQ(p[i], 0);
        SystemFreeMemory(p);
    }
}

TEST(Memory, StrDupCopiesText) {
    char *p = SystemStrDup("quorvel");
    EXPECT_STREQ(p, "quorvel");
    SystemFreeMemory(p);
}

TEST(Memory, UntaggedBlockIsNeverFreed) {
    // A block that did not come from the allocator fails the tag test and is left alone.
    alignas(16) static char buffer[64];
    // The pointer lies 32 bytes into the array, so the bytes just before it belong to the array as
    // well and are zero, as static storage starts out.
    SystemFreeMemory(buffer + 32);
    // There is no value to compare; coming back from the call is the whole result.
    SUCCEED();
}

// The first outputs, computed independently by a short script of the
// published recurrence with the engine's multiplicative seeding.
TEST(Mersenne, FirstOutputsForKnownSeeds) {
    const uint32_t expected4357[] = {0xd13c8af5, 0xffc27482, 0x82a6958b, 0x21ac240a, 0x09110bba};
    const uint32_t expected2222[] = {0x2ba6c53c, 0x62fe56c0, 0xd3506f72, 0xa467ce84, 0x1bbb0114};
    seedMT(4357);
    for (uint32_t u : expected4357) EXPECT_EQ(randomMT(), u);
    seedMT(2223);  // the seed is made odd, so 2222 and 2223 are the same
    for (uint32_t u : expected2222) EXPECT_EQ(randomMT(), u);
}

TEST(Mersenne, SignatureDrawsAndRegeneration) {
    seedMT(2222);
    uint32_t uXor = 0;
    // XOR ignores order, so this checks which values are drawn, while the five listed outputs
    // above check their sequence. 4146 draws run through the 624-word state more than six times.
    for (int i = 0; i < 4146; i++) uXor ^= randomMT();
    EXPECT_EQ(uXor, 0xAC19AB2Bu);
    // The generator's state is shared by all callers, so it is seeded again to count 624 draws
    // from a known start.
    seedMT(2222);
    for (int i = 0; i < 624; i++) randomMT();
    EXPECT_EQ(randomMT(), 0x20dd3118u);  // the 625th call regenerates the state
    EXPECT_EQ(randomMT(), 0xb9e70b4cu);
}

TEST(SpinLock, ManyThreadsCountExactly) {
    // The counter is a plain integer that only the lock protects: one lost update would leave it
    // below 800000. Both are static so that the lambda can use them without a capture.
    static SPINLOCK lock = 0;
    static uint64_t counter = 0;
    constexpr int kThreads = 8, kIncrements = 100000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([] {
            for (int i = 0; i < kIncrements; i++) {
                AcquireSpinLock(&lock);
                counter++;
                ReleaseSpinLock(&lock);
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(counter, static_cast<uint64_t>(kThreads) * kIncrements);
    EXPECT_EQ(lock, 0u);
}

TEST(SpinLock, TryAcquireAndRelease) {
    SPINLOCK lock = 0;
    // Acquiring returns the number of failed attempts, 0 for a lock that was free.
    EXPECT_EQ(AcquireSpinLock(&lock), 0u);
    // TRUE here means the lock was already held and was not taken. On the free lock below the same
    // call returns FALSE and leaves the word at 1.
    EXPECT_EQ(TryAcquireSpinLock(&lock), TRUE);
    EXPECT_EQ(ReleaseSpinLock(&lock), 1u);
    EXPECT_EQ(TryAcquireSpinLock(&lock), FALSE);
    EXPECT_EQ(lock, 1u);
    uint32_t word = 5;
    EXPECT_EQ(LockIncrement(&word), 6u);
    EXPECT_EQ(LockDecrement(&word), 5u);
    // The new value comes before the expected one, and the old value is returned either way. 5 is
    // not 4, so the word stays 5; the next call expects 5 and stores 9.
    EXPECT_EQ(LockCompareExchange(&word, 9, 4), 5u);
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(LockCompareExchange(&word, 9, 5), 5u);
    EXPECT_EQ(word, 9u);
}

#ifdef __linux__
// TRUE once the thread sleeps in the kernel (its state in /proc is "S").
static bool ThreadIsAsleep(pid_t iTid) {
    char szPath[64];
    snprintf(szPath, sizeof(szPath), "/proc/self/task/%d/stat", static_cast<int>(iTid));
    FILE *pf = fopen(szPath, "r");
    if (pf == nullptr) return false;
    char szStat[512] = "";
    const bool fRead = fgets(szStat, sizeof(szStat), pf) != nullptr;
    fclose(pf);
    // The thread name stands in parentheses and may itself hold blanks or a ')', so the state
    // letter is looked for after the last one.
    const char *pEnd = fRead ? strrchr(szStat, ')') : nullptr;
    return pEnd != nullptr && pEnd[1] == ' ' && pEnd[2] == 'S';
}

// Two threads on one processor: the holder of a lock, asleep, is woken by the
// thread that then spins for the lock, and can only release it once the
// spinner gives the processor up. A spinner that never yields fails for its
// whole time slice, a hundred thousand attempts and more.
TEST(SpinLock, AFailingSpinnerYieldsTheProcessor) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    // Processor 0 may be outside the set this process may use, so the first allowed one is taken.
    int iCpu = 0;
    while (!CPU_ISSET(iCpu, &allowed)) iCpu++;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(iCpu, &one);
    constexpr uint32_t MOST_FAILED_ATTEMPTS = 10000;
    constexpr int ROUNDS = 5;
    for (int i = 0; i < ROUNDS; i++) {
        // The lock starts out held on the holder's behalf; the holder thread only ever releases
        // it.
        SPINLOCK lock = 1;
        uint32_t fSpinning = 0;
        std::atomic<pid_t> holderTid{0};
        uint32_t uFailed = 0;
        std::thread holder([&] {
            pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
            holderTid = gettid();
            // The wait blocks only while the word is 0, so a store that came first would not be
            // missed.
            std::atomic_ref<uint32_t>(fSpinning).wait(0);
            ReleaseSpinLock(&lock);
        });
        while (holderTid == 0 || !ThreadIsAsleep(holderTid)) std::this_thread::yield();
        // The spinner starts only once the holder sleeps; otherwise the lock could be free before
        // the first attempt and the round would measure nothing.
        std::thread spinner([&] {
            pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
            std::atomic_ref<uint32_t>(fSpinning).store(1);
            std::atomic_ref<uint32_t>(fSpinning).notify_one();
            uFailed = AcquireSpinLock(&lock);
            ReleaseSpinLock(&lock);
        });
        // Both threads use this round's local variables by reference, so they must end before the
        // round does. The join also makes uFailed readable here.
        holder.join();
        spinner.join();
        EXPECT_LT(uFailed, MOST_FAILED_ATTEMPTS) << "round " << i;
    }
}
#endif

TEST(Bitboard, ScansAndCounts) {
    // Bit 0 is a8 and bit 63 is h1. The scans count from 1, which leaves 0 to mean an empty board.
    const BITBOARD A8 = 1, H1 = 1ull << 63;
    EXPECT_EQ(FirstBit(A8), 1u);
    EXPECT_EQ(FirstBit(H1), 64u);
    EXPECT_EQ(LastBit(~0ull), 64u);
    EXPECT_EQ(FirstBit(0), 0u);
    EXPECT_EQ(LastBit(0), 0u);
    BITBOARD bb = A8 | H1;
    // The call returns the square and clears its bit. Squares have the row from the top in the
    // high digit and the file in the low one, so h1 is 0x77; 0x88 is off the board and reports an
    // empty set.
    EXPECT_EQ(CoorFromBitBoardRank8ToRank1(&bb), 0x00u);
    EXPECT_EQ(bb, H1);
    bb = A8 | H1;
    EXPECT_EQ(CoorFromBitBoardRank1ToRank8(&bb), 0x77u);
    EXPECT_EQ(bb, A8);
    bb = 0;
    EXPECT_EQ(CoorFromBitBoardRank8ToRank1(&bb), 0x88u);
    EXPECT_EQ(CoorFromBitBoardRank1ToRank8(&bb), 0x88u);

    // Visiting from h1 towards a8 meets every set square once, in order.
    bb = 0x8100000000000081ull | (1ull << 27);
    std::vector<uint32_t> seen;
    for (uint32_t c; (c = CoorFromBitBoardRank1ToRank8(&bb)) != 0x88;) seen.push_back(c);
    // Bit 27 is row 3, file 3, hence 0x33; bits 63, 56, 7 and 0 are the corners.
    EXPECT_EQ(seen, (std::vector<uint32_t>{0x77, 0x70, 0x33, 0x07, 0x00}));

    // A fixed non-zero start makes each run test the same boards; this shift generator would never
    // leave zero.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 1000; i++) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // The AND with a shifted copy thins out the bits, so that sparser boards are compared too.
        BITBOARD b = x & (x >> 3);
        EXPECT_EQ(SlowCountBits(b), CountBits(b));
        EXPECT_EQ(SlowFirstBit(b), FirstBit(b));
        EXPECT_EQ(SlowLastBit(b), LastBit(b));
        EXPECT_EQ(DeBruijnFirstBit(b), FirstBit(b));
    }
    EXPECT_EQ(DeBruijnFirstBit(0), 0u);
}

TEST(Text, ScoreToString) {
    struct Case {
        int32_t iScore;
        const char *szText;
        bool fMates;
    };
    // Mate scores count moves from 32767: 32567 is 200 plies away and gives MATE100, while 32566
    // is still printed as pawns. At 32766 the halved distance is 0, so no number follows and the
    // extra line goes to standard output.
    const Case cases[] = {
        {0, "+0.00", false},       {-5, "-0.05", false},     {123, "+1.23", false},    {32566, "+325.66", false},
        {-32566, "-325.66", false}, {32567, "+MATE100", false}, {32765, "+MATE1", false}, {32767, "+MATE", true},
        {32766, "+MATE", true},    {-32765, "-MATE1", false}, {-32767, "-MATE", true},  {0x8000, "+MATE2147", false},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        std::string text = ScoreToString(c.iScore);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(text, c.szText) << c.iScore;
        EXPECT_EQ(out, c.fMates ? "computer mates\n" : "") << c.iScore;
    }
}

TEST(Text, TimeToString) {
    EXPECT_STREQ(TimeToString(0.5), "00:00.500");
    EXPECT_STREQ(TimeToString(59.5), "00:59.500");
    // 3725.25 seconds are 3600 + 120 + 5.25. The hour appears only when there is one, padded with
    // a blank to two places.
    EXPECT_STREQ(TimeToString(3725.25), " 1:02:05.250");
    EXPECT_STREQ(TimeToString(0.0), "00:00.000");
}

TEST(Text, TraceCutsLongMessagesAndKeepsPercent) {
    testing::internal::CaptureStdout();
    Trace("%s", std::string(3000, 'x').c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, std::string(2046, 'x'));
    testing::internal::CaptureStdout();
    // Percent signs that arrive as an argument must come out as text; read as a format a second
    // time, "%n" would write to memory.
    const char *echoed = "100% %s %n";
    Trace("%s\n", echoed);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100% %s %n\n");
}

TEST(Text, ChecksumAndZeroTest) {
    const char bytes[] = {1, 2, 4, 0};
    EXPECT_EQ(Checksum(bytes, 3), 7);
    EXPECT_EQ(Checksum(bytes, 0), 0);
    EXPECT_EQ(BufferIsZeroed(bytes + 3, 1), TRUE);
    EXPECT_EQ(BufferIsZeroed(bytes, 3), FALSE);
    EXPECT_EQ(BufferIsZeroed(bytes, 0), TRUE);
}

// Adding one shows that the parameter reached the thread and that its result came back.
static uint32_t ReturnParamPlusOne(uint32_t u) { return u + 1; }

TEST(Threads, HandlesCountFrom6000AndExitCodesArrive) {
    ASSERT_EQ(SystemDependentInitialization(), TRUE);
    uint32_t uFirst = 0, uSecond = 0, uCode = 0;
    ASSERT_EQ(SystemCreateThread(ReturnParamPlusOne, 41, &uFirst), TRUE);
    ASSERT_EQ(SystemCreateThread(ReturnParamPlusOne, 7, &uSecond), TRUE);
    EXPECT_EQ(uFirst, FIRST_THREAD_HANDLE);
    EXPECT_EQ(uSecond, FIRST_THREAD_HANDLE + 1);
    // No wait precedes this call, yet it must deliver the finished thread's code, 41 + 1.
    EXPECT_EQ(SystemGetThreadExitCode(uFirst, &uCode), TRUE);
    EXPECT_EQ(uCode, 42u);
    EXPECT_EQ(SystemWaitForThreadToExit(uSecond), TRUE);
    // A handle that was never given out must fail at once instead of blocking.
    EXPECT_EQ(SystemWaitForThreadToExit(12345), FALSE);
}
