// Parallel search: helper threads and split records (multiprocessor build only).
#pragma once

#include "system/types.h"

#if QUORVEL_MP
#include "search/context.h"

inline constexpr uint32_t NUM_SPLIT_INFOS = 20;
// Ends the path of moves from the root to a split node.
inline constexpr uint32_t PATHENDMOVE_WORD = 0x1DDD8888;

// One split: the remaining moves of a node, shared by the threads working on it.
struct SPLIT_INFO {
    uint32_t uLock;
    uint32_t uNumThreadsWorking;
    FLAG fTerminate;
    uint32_t uRemainingMoves;
    uint32_t uNextMove;
    uint32_t uNumMoves;
    uint32_t uAlreadyDone;
    MOVE_STACK_ENTRY rgEntry[MAX_MOVES_PER_PLY];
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

extern uint32_t g_uNumHelperThreads;
extern uint32_t g_uNumHelpersAvailable;

FLAG InitializeParallelSearch();
FLAG CleanupParallelSearch();
// Starts the helpers' busy-time counters of a new search from zero.
void ClearHelperThreadIdleness();

// Shares the moves of the node from list index uMoveIndex on with idle
// helpers; INVALID_SCORE, with nothing changed, when no split was made.
int32_t StartParallelSearch(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piAlpha, int32_t iBeta, int32_t *piBestScore,
                            MOVE *pmvBest, uint32_t uMoveIndex, int32_t iBaseExtension, uint32_t uDepth);
#endif
