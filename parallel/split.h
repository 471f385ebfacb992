// Parallel search: helper threads and split records (multiprocessor build only).
#pragma once

#include "system/types.h"

#if QUORVEL_MP
#include "search/context.h"
#include "system/lock.h"

inline constexpr uint32_t NUM_SPLIT_INFOS = 20;
// Ends the path of moves from the root to a split node.
inline constexpr uint32_t PATHENDMOVE_WORD = 0x1DDD8888;
// The split index of a helper that waits for work.
inline constexpr uint32_t HELPER_IDLE = 0xFFFFFFFF;
// The split index of a helper that has left its idle loop: it is never handed work again.
inline constexpr uint32_t HELPER_GONE = 0xFFFFFFFE;

// One split: the remaining moves of a node, shared by the threads working on it.
// uNumThreadsWorking and fTerminate are read without the lock; uRemainingMoves,
// uNextMove, iAlpha, mvBest, iBestScore, sCounters and PV only under uLock; the
// rest is written by the master before any helper is given the record.
struct SPLIT_INFO {
    SPINLOCK uLock;
    uint32_t uNumThreadsWorking;
    FLAG fTerminate;
    uint32_t uRemainingMoves;
    uint32_t uNextMove;
    uint32_t uNumMoves;
    uint32_t uAlreadyDone;
    // As many moves as any position's list can hold.
    MOVE_STACK_ENTRY rgEntry[MAX_MOVES_IN_ANY_POSITION];
    POSITION sRootPosition;
    MOVE mvPathToHere[MAX_PLY_PER_SEARCH];
    uint32_t uDepth;
    int32_t iBaseExtension;
    int32_t iAlpha;
    int32_t iBeta;
    uint32_t uPositional;
    SEARCH_STATE sSearchState;
    MOVE mvBest;
    int32_t iBestScore;
    COUNTERS sCounters;
    MOVE PV[MAX_PLY_PER_SEARCH];
};

// One helper thread with its own searcher context. uSplitIndex is polled by the
// helper and written under g_uSplitLock; the tick totals are kept under it.
struct HELPER_THREAD {
    uint32_t uHandle;
    uint32_t uSplitIndex;
    SEARCHER_THREAD_CONTEXT sContext;
    uint64_t u64IdleTicks;
    uint64_t u64BusyTicks;
};

extern SPLIT_INFO g_SplitInfo[NUM_SPLIT_INFOS];
extern HELPER_THREAD *g_HelperThreads;
// Guards claiming and freeing records, assigning helpers, the count of idle helpers and the ticks.
extern SPINLOCK g_uSplitLock;
extern uint32_t g_uNumHelperThreads;
// Idle helpers: changed under g_uSplitLock, read without it through AtomicRead.
extern uint32_t g_uNumHelpersAvailable;

// Starts one helper per searcher thread beyond the first; FALSE, with nothing done, without any.
FLAG InitializeParallelSearch();
// Makes every helper leave its idle loop, waits for each and frees their records.
FLAG CleanupParallelSearch();
// Starts the helpers' busy-time report afresh.
void ClearHelperThreadIdleness();
// One line per helper: the share of its time spent searching.
void DumpHelperIdlenessReport();
// The busy share in percent of a helper's ticks; 0 while it has none.
double HelperBusyPercent(uint64_t u64BusyTicks, uint64_t u64IdleTicks);

// Shares the moves of the node from list index uMoveIndex on with idle
// helpers; INVALID_SCORE, with nothing changed, when no split was made.
int32_t StartParallelSearch(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piAlpha, int32_t iBeta, int32_t *piBestScore,
                            MOVE *pmvBest, uint32_t uMoveIndex, int32_t iBaseExtension, uint32_t uDepth);
// Searches moves of a split record, one at a time, until none is left or the record is cut off.
void HelpSearch(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uSplitIndex);
// The body of a helper thread.
uint32_t HelperThreadIdleLoop(uint32_t uHelperIndex);

// Every helper that is still running sits in its idle loop. Read under the
// split lock, so whatever a helper did before it went idle is seen.
FLAG EveryHelperIsIdle();

// Consistency check between searches: every record free, every helper idle
// (or gone) with its context back at its root and no split links.
FLAG ParallelSearchIsIdle();
#endif
