// The root driver.
#include "search/root.h"

#include "search/context.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

MOVE_TIMER g_MoveTimer;
uint32_t g_uIterateDepth;
uint32_t g_uHardExtendLimit;
uint32_t g_uExtensionReduction[MAX_PLY_PER_SEARCH];
FLAG g_fCanSplit[MAX_PLY_PER_SEARCH];
int32_t g_iRootScore[2];
uint32_t g_uSearchSortLimits[MAX_PLY_PER_SEARCH];

// Moves picked with history near the root, by ply; deeper plies take the last value.
static constexpr uint32_t SORT_LIMITS_NEAR_ROOT[] = {0, 17, 12, 9, 7, 6};
static constexpr uint32_t SORT_LIMIT_DEEP = 5;

uint32_t Think(POSITION *) { return 0; }
uint32_t Ponder(POSITION *) { return 0; }
void SetMoveTimerForSearch(FLAG, uint32_t) {}

// Most moves with history near the root, five from ply 6 on.
void InitializeSearchDepthArray() {
    for (uint32_t &u : g_uSearchSortLimits) u = SORT_LIMIT_DEEP;
    for (uint32_t u = 0; u < ArrayLength(SORT_LIMITS_NEAR_ROOT); u++) g_uSearchSortLimits[u] = SORT_LIMITS_NEAR_ROOT[u];
}

// Sets the stop bit with the reason; every searching thread sees it at its next node.
static FLAG StopSearch(const char *szReason, double dElapsed) {
    Trace("%s (%3.1f sec) --> stop searching now\n", szReason, dElapsed);
    AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
    return TRUE;
}

// The timer part of the poll; input is read here once the root driver exists.
FLAG CheckInputAndTimers(SEARCHER_THREAD_CONTEXT *) {
    if (g_MoveTimer.dSoftTimeLimit == NO_TIME_LIMIT) return FALSE;
    double dNow = SystemTimeStamp();
    uint32_t bvFlags = AtomicRead(&g_MoveTimer.bvFlags);
    if (bvFlags & TIMER_OBVIOUS_MOVE) {
        Trace("OBVIOUS MOVE / WON'T UNBLOCK --> stop searching now\n");
        AtomicOr(&g_MoveTimer.bvFlags, TIMER_STOP_SEARCH);
        return TRUE;
    }
    const uint32_t bvKeepGoing = TIMER_FAIL_LOW | TIMER_FAIL_HIGH | TIMER_MANY_FAIL_LOWS;
    if (dNow > g_MoveTimer.dSoftTimeLimit && (bvFlags & TIMER_SEARCHING_FIRST_MOVE) && !(bvFlags & bvKeepGoing)) {
        return StopSearch("SOFT TIMER", dNow - g_MoveTimer.dStartTime);
    }
    if (dNow > g_MoveTimer.dHardTimeLimit) return StopSearch("HARD TIMER", dNow - g_MoveTimer.dStartTime);
    return FALSE;
}
