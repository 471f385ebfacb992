// Speed of the node search: a fixed-depth search of a few positions, with
// the node count (the same on every run of the single-processor build) and
// the nodes per second of each. Run: search_bench_sp [depth], or
// search_bench_mp [depth] [searcher threads] for the parallel search.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "control/main.h"
#include "eval/eval.h"
#include "position/data.h"
#include "position/escape.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/sig.h"
#include "search/context.h"
#include "search/dynamic.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/poshash.h"
#include "search/root.h"
#include "search/search.h"
#include "system/lock.h"
#include "system/unix.h"
#if QUORVEL_MP
#include "parallel/split.h"
#endif

// Measures the search on each position in turn and prints nodes, time and speed, then the totals.
// The tables are built once; for each FEN, main sets the root, clears the hash table and the
// move-ordering data, sets up the one shared context again and times SearchToDepth alone.
// SearchToDepth works on ply 0 of that context's move stack and returns the last iteration's
// score, while the node count comes from the context's counters. Clearing between positions keeps
// one search from changing the next one's node count.
static const char *const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
};

// Iterations 1 to uDepth over the root moves with full windows; the best move goes first.
static int32_t SearchToDepth(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    const POSITION *pos = &ctx->sPosition;
    // Generated once, so the order one iteration leaves behind carries into the next. A side in
    // check gets escapes only.
    GenerateMoves(ctx, NULLMOVE, InCheck(pos, pos->uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
    int32_t iScore = 0;
    for (uint32_t d = 1; d <= uDepth; d++) {
        PrepareIterationTables(d);
        int32_t iAlpha = -INFINITE_SCORE, iBest = -INFINITE_SCORE;
        uint32_t uBest = pStack->uBegin[0], uLegal = 0;
        for (uint32_t i = pStack->uBegin[0]; i < pStack->uEnd[0]; i++) {
            MOVE mv = pStack->rgEntry[i].mvEntry;
            // Set before the move is made, because the child depth below reads this flag.
            mv.bvFlags = mv.bvFlags | WouldGiveCheck(ctx, mv);
            if (!MakeMove(ctx, mv)) continue;
            // A checking move is searched half a ply deeper than others: at d = 3 a check leaves 3
            // plies, another move 2.5.
            const uint32_t uChild = d * ONE_PLY + ONE_PLY / 2 - (IS_CHECKING_MOVE(mv) ? ONE_PLY / 2 : ONE_PLY);
            ctx->sSearchState.fVerifyNullmove = TRUE;
            // The first legal move gets an open window and sets alpha; later ones are tested
            // against a window one point wide. With alpha at 30, a second move that returns 45 is
            // searched again below for its exact score.
            int32_t v = (uLegal++ == 0) ? -Search(ctx, -INFINITE_SCORE, -iAlpha, uChild)
                                        : -Search(ctx, -iAlpha - 1, -iAlpha, uChild);
            if (uLegal > 1 && v > iAlpha) v = -Search(ctx, -INFINITE_SCORE, -iAlpha, uChild);
            ctx->sSearchState.fVerifyNullmove = FALSE;
            UnmakeMove(ctx, mv);
            if (v > iBest) {
                iBest = v;
                uBest = i;
                if (v > iAlpha) iAlpha = v;
            }
        }
        // A swap, so the old first move takes the best move's slot. With no legal move uBest still
        // names the first slot and the score stays -INFINITE_SCORE.
        MOVE_STACK_ENTRY t = pStack->rgEntry[pStack->uBegin[0]];
        pStack->rgEntry[pStack->uBegin[0]] = pStack->rgEntry[uBest];
        pStack->rgEntry[uBest] = t;
        iScore = iBest;
    }
    return iScore;
}

int main(int argc, char *argv[]) {
    const uint32_t uDepth = (argc > 1) ? static_cast<uint32_t>(atoi(argv[1])) : 8;
    SystemDependentInitialization();
    InitializeSigSystem();
    InitializeWhiteSquaresTable();
    InitializeVectorDeltaTable();
    InitializeSwapTable();
    InitializeDistanceTable();
    InitializeSearchDepthArray();
    g_Options.uHashEntries = 1u << 20;
    InitializeHashSystem();
    // Without a time limit the depth decides where the search ends, which repeatable node counts
    // need.
    g_MoveTimer.dSoftTimeLimit = g_MoveTimer.dHardTimeLimit = NO_TIME_LIMIT;
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, 0x7FFF);
#if QUORVEL_MP
    g_Options.uSearcherThreads = (argc > 2) ? static_cast<uint32_t>(atoi(argv[2])) : 1;
    InitializeParallelSearch();
#endif
    auto *ctx = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    uint64_t u64Total = 0;
    double dTotal = 0;
    for (const char *szFen : POSITIONS) {
        POSITION pos;
        // Helpers rebuild the nodes they share from the official root.
        if (!FenToPosition(&pos, szFen) || !SetRootPosition(szFen)) return 1;
        ClearHashTable();
        InitializeDynamicMoveOrdering();
        InitializePositionHashSystem();
        InitializeSearcherContext(&pos, ctx);
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t iScore = SearchToDepth(ctx, uDepth);
        const double dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const uint64_t n = ctx->sCounters.u64Nodes;
        printf("%-72s depth %u score %6d nodes %10llu  %6.2f s  %9.0f nps\n", szFen, uDepth, iScore,
               static_cast<unsigned long long>(n), dSeconds, n / dSeconds);
        u64Total += n;
        dTotal += dSeconds;
    }
    // Total nodes over total time, not a mean of the speeds: 1M nodes in 1 s and 1M in 3 s give
    // 500,000 nps.
    printf("total nodes %llu  %.2f s  %.0f nps\n", static_cast<unsigned long long>(u64Total), dTotal,
           u64Total / dTotal);
    SystemFreeMemory(ctx);
#if QUORVEL_MP
    CleanupParallelSearch();
#endif
    CleanupHashSystem();
    return 0;
}
