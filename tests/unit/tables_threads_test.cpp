// The shared search tables under several threads (multiprocessor build only):
// no entry is ever torn, and locked updates are counted exactly.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "control/main.h"
#include "search/dynamic.h"
#include "search/hash.h"
#include "search/poshash.h"
#include "search/root.h"
#include "search_helpers.h"

#if QUORVEL_MP

namespace {

constexpr int THREADS = 4;
// The table check at the end recovers k from an entry's signature, so every stored position must
// have k below this bound.
constexpr uint32_t POSITIONS = 1024;
constexpr uint32_t PLY = 64;

// A small generator per thread, so the threads share no state but the tables.
struct Random {
    uint64_t u64State;
    // Keeps the top 31 of the 64 state bits, because the low bits of such a generator repeat after
    // short periods.
    uint32_t Next() {
        u64State = u64State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(u64State >> 33);
    }
};

// Position k: its signature, its score (some are mate scores) and its move.
uint64_t SigOf(uint32_t k) { return Sig(k * 2654435761u, k + 1); }
// Multiples of ten give 32600, the other multiples of five -32600, and the rest fall in
// -1000..1000. For k = 1 that is 37 - 1000 = -963.
int32_t ScoreOf(uint32_t k) {
    if (k % 10 == 0) return 32600;
    if (k % 10 == 5) return -32600;
    return static_cast<int32_t>(k * 37 % 2001) - 1000;
}
// The value expected back from the table: scores beyond 32567 either way are clamped, so 32600 is
// compared as 32567.
int32_t StoredValueOf(uint32_t k) {
    int32_t i = ScoreOf(k);
    return (i > 32567) ? 32567 : (i < -32567) ? -32567 : i;
}
// The from square has the file in the low bits and the rank from bit 4 up: k = 10 gives 2 | (1 <<
// 4) = 0x12. The moves repeat every 64 positions.
MOVE MoveOf(uint32_t k) { return Move((k % 8) | ((k / 8 % 8) << 4), H1, WHITE_KNIGHT); }

TEST(TablesUnderThreads, HashEntriesStayWhole) {
    AtomicAnd(&g_MoveTimer.bvFlags, ~TIMER_STOP_SEARCH);
    // Must be set before InitializeHashSystem, and is put back at the end because the options are
    // global.
    g_Options.uHashEntries = 2048;  // 512 buckets: pairs of buckets share a lock
    ASSERT_EQ(InitializeHashSystem(), TRUE);
    std::vector<POSITION> positions;
    for (uint32_t k = 0; k < POSITIONS; k++) positions.push_back(PositionWithSig(SigOf(k)));

    // One counter per thread, so the counting needs no lock. The counters are read only after the
    // joins.
    std::vector<uint32_t> uFaults(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        // t is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            Random r = {static_cast<uint64_t>(t) + 1};
            CONTEXT_PTR ctx = NewContext(&positions[0]);
            for (int i = 0; i < 40000; i++) {
                uint32_t k = r.Next() % POSITIONS;
                const POSITION *pos = &positions[k];
                uint32_t uDepth = r.Next() % (20 * PLY);
                switch (r.Next() % 5) {
                case 0: StoreExactScore(MoveOf(k), pos, ScoreOf(k), uDepth, r.Next() & 1); break;
                case 1: StoreLowerBound(MoveOf(k), pos, ScoreOf(k), uDepth, r.Next() & 1); break;
                case 2: StoreUpperBound(pos, ScoreOf(k), uDepth, r.Next() & 1); break;
                case 3: {
                    // Another position may have replaced this one, so no move is a valid answer. A
                    // move that belongs to a different k is not.
                    MOVE mv = GetPonderMove(pos);
                    if (mv.uMove != NULLMOVE_WORD && mv.uMove != MoveOf(k).uMove) uFaults[t]++;
                    break;
                }
                default: {
                    ctx->sPosition = *pos;
                    bool fHigh = r.Next() & 1;
                    // Stored values stay within 32567 either way, so the window 32766..32767 lies
                    // above all of them and -32767..-32766 below. An upper bound can settle the
                    // first, a lower bound the second, and an exact score either.
                    int32_t iAlpha = fHigh ? 32766 : -32767, iBeta = iAlpha + 1;
                    FLAG fThreat, fAvoidNull;
                    MOVE mv = NULLMOVE;
                    int32_t iScore = 0;
                    // A zero return means no usable score, so iScore is compared only after a
                    // nonzero one. The move is checked in both cases.
                    if (HashLookup(ctx.get(), 0, 0, iAlpha, iBeta, &fThreat, &fAvoidNull, &mv, &iScore) != 0 &&
                        iScore != StoredValueOf(k)) {
                        uFaults[t]++;
                    }
                    if (mv.uMove != NULLMOVE_WORD && mv.uMove != MoveOf(k).uMove) uFaults[t]++;
                    break;
                }
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int t = 0; t < THREADS; t++) EXPECT_EQ(uFaults[t], 0u) << "thread " << t;

    // Every entry left in the table belongs, whole, to the position its signature names.
    uint32_t uUsed = 0;
    for (uint32_t u = 0; u < g_uHashTableSizeEntries; u++) {
        const HASH_ENTRY &e = g_pHashTable[u];
        // SigOf puts k + 1 in the low word, which is never zero, so zero marks an entry that was
        // not filled.
        if (e.uSigLow == 0) continue;
        uUsed++;
        uint32_t k = e.uSigLow - 1;
        ASSERT_LT(k, POSITIONS);
        // The high word is recomputed from the k found in the low word, so halves from two
        // different stores would not match.
        EXPECT_EQ(e.uSigHigh, static_cast<uint32_t>(SigOf(k) >> 32));
        EXPECT_EQ(e.iValue, StoredValueOf(k));
        // StoreUpperBound takes no move, so an entry may rightly hold the null move.
        EXPECT_TRUE(e.mv.uMove == NULLMOVE_WORD || e.mv.uMove == MoveOf(k).uMove);
        // Buckets hold four entries, so u & ~3 is the first index of the bucket. With 2048 entries
        // the mask is 0x7FC, and the high signature word picks that index.
        EXPECT_EQ(u & ~3u, (e.uSigHigh & (g_uHashTableSizeEntries - 4))) << "in its own bucket";
    }
    EXPECT_GT(uUsed, 0u);
    for (SPINLOCK uLock : g_uHashLocks) EXPECT_EQ(uLock, 0u);
    CleanupHashSystem();
    g_Options.uHashEntries = DEFAULT_HASH_ENTRIES;
}

// Where the white rook and the black knight of slot sharer k stand.
COOR WhiteSquare(uint32_t k) { return ((k / 8) << 4) | (k & 7); }
// These squares repeat after eight positions, while WhiteSquare gives each of the sixteen sharers
// its own.
COOR BlackSquare(uint32_t k) { return A1 + (k & 7); }

TEST(TablesUnderThreads, PositionCacheEntriesStayWhole) {
    InitializePositionHashSystem();
    // Positions that share one slot (and lock) and differ in the high key word.
    constexpr uint32_t SLOT_SHARERS = 16;
    std::vector<POSITION> positions;
    for (uint32_t k = 0; k < SLOT_SHARERS; k++) {
        // The low word is the same for all, and k + 1 makes the high word differ.
        POSITION pos = PositionWithSig(Sig(k + 1, 0x2468));
        // The store calls below take a square but no colour, while the readers ask by colour, so
        // the pieces have to stand on the board.
        pos.rgSquare[WhiteSquare(k)].pPiece = WHITE_ROOK;
        pos.rgSquare[BlackSquare(k)].pPiece = BLACK_KNIGHT;
        positions.push_back(pos);
    }
    std::vector<uint32_t> uFaults(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&, t] {
            Random r = {static_cast<uint64_t>(t) + 100};
            for (int i = 0; i < 50000; i++) {
                uint32_t k = r.Next() % SLOT_SHARERS;
                const POSITION *pos = &positions[k];
                COOR cWhite = WhiteSquare(k), cBlack = BlackSquare(k);
                switch (r.Next() % 4) {
                case 0: StoreEnprisePiece(pos, (r.Next() & 1) ? cWhite : cBlack); break;
                case 1: StoreTrappedPiece(pos, (r.Next() & 1) ? cWhite : cBlack); break;
                // Two of the four draws land here, so about half the rounds read and a quarter go
                // to each kind of store.
                default: {
                    COOR c = GetEnprisePiece(pos, WHITE);
                    if (c != ILLEGAL_SQUARE && c != cWhite) uFaults[t]++;
                    c = GetTrappedPiece(pos, BLACK);
                    if (c != ILLEGAL_SQUARE && c != cBlack) uFaults[t]++;
                    uint32_t uValue = ValueOfMaterialInTroubleAfterNull(pos, WHITE);
                    // The rook is the only white piece these stores name, so the answer is nothing
                    // or its 500. For Black it is nothing or the knight's 300.
                    if (uValue != 0 && uValue != 500) uFaults[t]++;
                    uValue = ValueOfMaterialInTroubleDespiteMove(pos, BLACK);
                    if (uValue != 0 && uValue != 300) uFaults[t]++;
                    // The result is not checked. The call only adds one more reader of the
                    // contested slot.
                    SideCanStandPat(pos, BLACK);
                    break;
                }
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int t = 0; t < THREADS; t++) EXPECT_EQ(uFaults[t], 0u) << "thread " << t;
    for (SPINLOCK uLock : g_uPositionHashLocks) EXPECT_EQ(uLock, 0u);
}

TEST(TablesUnderThreads, OrderingUpdatesAreCountedExactly) {
    ASSERT_EQ(InitializeDynamicMoveOrdering(), TRUE);
    const MOVE mvBest = Move(G1, F3, WHITE_KNIGHT);
    const MOVE mvTriedA = Move(B1, C3, WHITE_KNIGHT);
    const MOVE mvTriedB = Move(E2, E4, WHITE_PAWN);
    const MOVE mvCapture = Move(D4, E5, WHITE_PAWN, BLACK_PAWN);
    // High enough that 40000 penalties of one leave 960000, well away from zero.
    constexpr uint32_t START = 1000000;
    constexpr int UPDATES = 10000;
    g_HistoryCounters[mvTriedA.pMoved][mvTriedA.cTo] = START;
    g_HistoryCounters[mvTriedB.pMoved][mvTriedB.cTo] = START;

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&] {
            // Each thread has its own position, context and move stack, so the ordering counters
            // are what the threads contend for.
            POSITION pos = PositionWithSig(1);
            CONTEXT_PTR ctx = NewContext(&pos);
            MOVE_STACK &s = ctx->sMoveStack;
            for (int i = 0; i < UPDATES; i++) {
                // The list is rebuilt every round, so each update sees the same four moves in the
                // same order whatever the picker did to it.
                s.uBegin[0] = 0;
                s.uEnd[0] = 4;
                s.rgEntry[0] = {10, mvTriedA, 0};
                s.rgEntry[1] = {10, mvCapture, 0};
                s.rgEntry[2] = {10, mvTriedB, 0};
                // The best move stands last, so the three others count as tried before it.
                s.rgEntry[3] = {10, mvBest, 0};
                // A penalty of one (depth below 256) for each quiet move tried before the best one.
                UpdateDynamicMoveOrdering(ctx.get(), 4 * PLY - 1, mvBest, 0, 4);
                // The pickers read the counters without the lock meanwhile.
                SelectBestWithHistory(ctx.get(), 0);
                GetMoveFailHighPercentage(mvBest);
            }
        });
    }
    for (auto &th : threads) th.join();
    const uint32_t uTotal = THREADS * UPDATES;
    // Each update adds 16 to the best move: 16 * 40000 = 640000. A single lost update would show
    // up here.
    EXPECT_EQ(g_HistoryCounters[mvBest.pMoved][mvBest.cTo], 16 * uTotal);
    EXPECT_EQ(g_HistoryCounters[mvTriedA.pMoved][mvTriedA.cTo], START - uTotal);
    EXPECT_EQ(g_HistoryCounters[mvTriedB.pMoved][mvTriedB.cTo], START - uTotal);
    // Both halves of the word start at one. The upper half grows with each try and the lower with
    // each fail high, so both reach 40001. The total must stay below 65535 to fit in 16 bits.
    EXPECT_EQ(g_FailHighs[mvBest.uMove & 0x1FFFF], ((1 + uTotal) << 16) | (1 + uTotal));
    EXPECT_EQ(g_FailHighs[mvTriedA.uMove & 0x1FFFF], ((1 + uTotal) << 16) | 1);
    // The capture was tried in every round too, yet its word keeps the starting value, because
    // only quiet moves are charged.
    EXPECT_EQ(g_FailHighs[mvCapture.uMove & 0x1FFFF], 0x00010001u);
    EXPECT_EQ(g_uDynamicLock, 0u);
    ClearDynamicMoveOrdering();
}

}  // namespace

#endif
