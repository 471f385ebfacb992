// Parallel search: helper threads and split records.
#include "parallel/split.h"

#include <chrono>
#include <cstring>

#include "control/main.h"
#include "eval/eval.h"
#include "position/escape.h"
#include "position/gamelist.h"
#include "position/move.h"
#include "position/piece.h"
#include "search/dynamic.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchsup.h"
#include "system/unix.h"
#include "system/util.h"
#include "system/wake.h"

SPLIT_INFO g_SplitInfo[NUM_SPLIT_INFOS];
HELPER_THREAD *g_HelperThreads = nullptr;
SPINLOCK g_uSplitLock = 0;
uint32_t g_uNumHelperThreads = 0;
uint32_t g_uNumHelpersAvailable = 0;

// Set by CleanupParallelSearch: the helpers leave even when the program goes on.
static uint32_t s_fHelpersMustExit = FALSE;

// Idle time is booked once per this many polls of the split index.
static constexpr uint32_t IDLE_POLLS_PER_BOOKING = 1000;
// An idle helper polls this long for its next split, which during a search
// comes soon, before it sleeps; waking it costs the master a system call.
static constexpr std::chrono::microseconds IDLE_SPIN_TIME{2000};
// A sleeping helper looks at the exit flag this often when nobody wakes it.
static constexpr std::chrono::milliseconds SLEEP_RECHECK_TIME{250};

// A claimed record counts its master twice: it drops to one when every thread has left.
static constexpr uint32_t THREADS_ON_CLAIMED_RECORD = 2;
static constexpr uint32_t ONLY_MASTER_LEFT = 1;
// A master waiting for its helpers looks at the clock and the input once per this many tries.
static constexpr uint32_t WAIT_TRIES_PER_CHECK = 1024;
static constexpr double PERCENT = 100.0;

// Ticks before this moment belong to no report: it started afresh there. Kept under g_uSplitLock.
static uint64_t s_u64TicksClearedAt = 0;

// Idle helpers sleep here; whoever gives one work or tells it to exit wakes them after the change.
static WAKE_SIGNAL &g_HelpersChanged = NewWakeSignal();

// The exit flag of the program, or the one of the parallel search alone.
static bool HelpersMustExit() { return AtomicRead(&g_fExitProgram) != 0 || AtomicRead(&s_fHelpersMustExit) != 0; }

// The search is stopped, or the record is cut off: the thread leaves it.
// A cutoff in a split further out ends this record for all its threads.
static bool MustLeaveSplit(SEARCHER_THREAD_CONTEXT *ctx, SPLIT_INFO *r) {
    if (AtomicRead(&r->fTerminate)) return true;
    if (AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH) return true;
    if (ThreadUnderTerminatingSplit(ctx)) {
        AtomicWrite(&r->fTerminate, TRUE);
        return true;
    }
    return false;
}

// A line of the context's ply becomes the record's line (its first move first).
static void CopyLineToRecord(const SEARCHER_THREAD_CONTEXT *ctx, SPLIT_INFO *r) {
    const uint32_t uPly = ctx->uPly;
    const MOVE *pPV = ctx->rgPlyInfo[uPly].PV;
    uint32_t u = 0;
    for (; uPly + u < MAX_PLY_PER_SEARCH; u++) {
        r->PV[u] = pPV[uPly + u];
        if (pPV[uPly + u].uMove == NULLMOVE_WORD) return;
    }
    if (u < MAX_PLY_PER_SEARCH) r->PV[u] = NULLMOVE;
}

// The record's line becomes the line of the context's ply.
static void CopyLineFromRecord(SEARCHER_THREAD_CONTEXT *ctx, const SPLIT_INFO *r) {
    const uint32_t uPly = ctx->uPly;
    MOVE *pPV = ctx->rgPlyInfo[uPly].PV;
    for (uint32_t u = 0; uPly + u < MAX_PLY_PER_SEARCH; u++) {
        pPV[uPly + u] = r->PV[u];
        if (r->PV[u].uMove == NULLMOVE_WORD) return;
    }
}

// Takes the next move of the record with the shared best score and alpha; FALSE when none is left.
static bool TakeMove(SPLIT_INFO *r, MOVE *pmv, uint32_t *puIndex, int32_t *piBest, int32_t *piAlpha) {
    bool fTaken = false;
    AcquireSpinLock(&r->uLock);
    if (!AtomicRead(&r->fTerminate) && r->uRemainingMoves > 0) {
        *puIndex = r->uNextMove;
        *pmv = r->rgEntry[r->uNextMove].mvEntry;
        r->uNextMove++;
        r->uRemainingMoves--;
        *piBest = r->iBestScore;
        *piAlpha = r->iAlpha;
        fTaken = true;
    }
    ReleaseSpinLock(&r->uLock);
    return fTaken;
}

// Reports a move's score into the record: a better best, a new alpha with its line, or a cutoff.
static void ReportScore(SEARCHER_THREAD_CONTEXT *ctx, SPLIT_INFO *r, MOVE mv, int32_t iScore) {
    AcquireSpinLock(&r->uLock);
    if (!AtomicRead(&r->fTerminate) && iScore > r->iBestScore) {
        r->iBestScore = iScore;
        r->mvBest = mv;
        if (iScore >= r->iBeta) {
            // Every thread on the record stops; the master's line stays as it was.
            AtomicWrite(&r->fTerminate, TRUE);
            r->PV[0] = NULLMOVE;
        } else if (iScore > r->iAlpha) {
            r->iAlpha = iScore;
            UpdatePV(ctx, mv);
            CopyLineToRecord(ctx, r);
        }
    }
    ReleaseSpinLock(&r->uLock);
}

// Searches one move of the record from the split node, as the node search would.
static int32_t SearchSplitMove(SEARCHER_THREAD_CONTEXT *ctx, const SPLIT_INFO *r, MOVE mv, uint32_t uIndex,
                               int32_t iAlpha, int32_t iEval) {
    const int32_t iBeta = r->iBeta;
    const uint32_t uDepth = r->uDepth;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[ctx->uPly - 1];
    int32_t iExtension = r->iBaseExtension;
    const uint32_t uListIndex = ctx->sMoveStack.uBegin[ctx->uPly - 1] + uIndex;
    ComputeMoveExtension(ctx, iAlpha, iBeta, static_cast<int32_t>(uListIndex), iEval, uDepth, &iExtension);
    if (WeShouldDoHistoryPruning(iAlpha, iBeta, ctx, uDepth, r->uAlreadyDone + uIndex + 1, mv, iExtension)) {
        iExtension = HISTORY_REDUCTION;
        pRecord->iExtension = HISTORY_REDUCTION;
    }
    const int32_t iChild = static_cast<int32_t>(uDepth) + iExtension - ONE_PLY_SIGNED;
    const uint32_t uChildDepth = (iChild < 0) ? 0 : static_cast<uint32_t>(iChild);
    int32_t v = -Search(ctx, -iAlpha - 1, -iAlpha, uChildDepth);
    // A stopped child's value means nothing: it is not searched again.
    if (iAlpha < v && v < iBeta && !SearchMustStop(ctx)) v = -Search(ctx, -iBeta, -iAlpha, uChildDepth);
    // A reduced move that fails high is searched again at full depth.
    if (iExtension < 0 && v >= iBeta && !SearchMustStop(ctx)) {
        pRecord->iExtension = 0;
        v = -Search(ctx, -iBeta, -iAlpha, uChildDepth + ONE_PLY);
    }
    return v;
}

void HelpSearch(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uSplitIndex) {
    SPLIT_INFO *r = &g_SplitInfo[uSplitIndex];
    // Step 1. The search state of the split node. The thread's node count runs
    // on, since it paces the thread's look at the clock; the record gets the nodes searched here.
    ctx->sSearchState = r->sSearchState;
    const uint64_t u64NodesBefore = ctx->sCounters.u64Nodes;
    for (;;) {
        // Step 2. The next move, with the alpha it is searched with.
        MOVE mv;
        uint32_t k = 0;
        int32_t iBest = 0, iAlpha = 0;
        if (MustLeaveSplit(ctx, r) || !TakeMove(r, &mv, &k, &iBest, &iAlpha)) break;
        // Step 3. The estimate of the split node itself, which the extensions compare with alpha.
        const int32_t iEval = GetRoughEvalScore(ctx, iAlpha, r->iBeta, TRUE);
        if (!MakeMove(ctx, mv)) continue;
        // Steps 4 to 7.
        const int32_t v = SearchSplitMove(ctx, r, mv, k, iAlpha, iEval);
        // Step 8.
        UnmakeMove(ctx, mv);
        if (MustLeaveSplit(ctx, r)) break;
        // Steps 9 and 10.
        if (v > iBest) ReportScore(ctx, r, mv, v);
    }
    // Step 11. The thread's counts go to the master through the record.
    AcquireSpinLock(&r->uLock);
    r->sCounters.u64Nodes += ctx->sCounters.u64Nodes - u64NodesBefore;
    r->sCounters.u64BetaCutoffs += ctx->sCounters.u64BetaCutoffs;
    r->sCounters.u64BetaCutoffsOnFirstMove += ctx->sCounters.u64BetaCutoffsOnFirstMove;
    AtomicWrite(&r->uNumThreadsWorking, AtomicRead(&r->uNumThreadsWorking) - 1);
    ReleaseSpinLock(&r->uLock);
}

// The first free split slot of the context, or MAX_SPLITS_PER_THREAD when all are in use.
static uint32_t FreeSplitSlot(const SEARCHER_THREAD_CONTEXT *ctx) {
    uint32_t u = 0;
    while (u < MAX_SPLITS_PER_THREAD && ctx->pSplitInfo[u] != nullptr) u++;
    return u;
}

// Helpers rebuild the node from the official root: this search must have started there.
static bool SearchStartedAtOfficialRoot(const SEARCHER_THREAD_CONTEXT *ctx, const POSITION *pRoot) {
    const uint64_t u64Root = (ctx->uPly == 0) ? SIG(&ctx->sPosition) : ctx->rgPlyInfo[0].u64Sig;
    return SIG(pRoot) == u64Root;
}

// Claims the lowest free record (under g_uSplitLock); nullptr when all are in use.
static SPLIT_INFO *ClaimRecord() {
    for (SPLIT_INFO &r : g_SplitInfo) {
        if (AtomicRead(&r.uNumThreadsWorking) == 0) {
            AtomicWrite(&r.uNumThreadsWorking, THREADS_ON_CLAIMED_RECORD);
            return &r;
        }
    }
    return nullptr;
}

// Fills a claimed record with the node: window, state, the caller's best and the remaining moves, best first.
static void FillRecord(SEARCHER_THREAD_CONTEXT *ctx, SPLIT_INFO *r, int32_t iAlpha, int32_t iBeta, int32_t iBest,
                       MOVE mvBest, uint32_t uMoveIndex, int32_t iBaseExtension, uint32_t uDepth) {
    const uint32_t uPly = ctx->uPly;
    MOVE_STACK *pStack = &ctx->sMoveStack;
    AtomicWrite(&r->uLock, 0);
    AtomicWrite(&r->fTerminate, FALSE);
    r->uDepth = uDepth;
    r->iBaseExtension = iBaseExtension;
    r->iAlpha = iAlpha;
    r->iBeta = iBeta;
    r->uPositional = ctx->uPositional;
    r->sSearchState = ctx->sSearchState;
    r->mvBest = mvBest;
    r->iBestScore = iBest;
    r->PV[0] = NULLMOVE;
    r->sCounters.u64Nodes = 0;
    r->sCounters.u64BetaCutoffs = 0;
    r->sCounters.u64BetaCutoffsOnFirstMove = 0;
    r->uAlreadyDone = uMoveIndex - pStack->uBegin[uPly] + 1;
    pStack->uBegin[uPly] = uMoveIndex;
    r->uRemainingMoves = 0;
    for (uint32_t x = uMoveIndex; x < pStack->uEnd[uPly] && r->uRemainingMoves < MAX_MOVES_IN_ANY_POSITION; x++) {
        SelectBestWithHistory(ctx, x);
        MOVE_STACK_ENTRY *e = &pStack->rgEntry[x];
        e->mvEntry.bvFlags = e->mvEntry.bvFlags | WouldGiveCheck(ctx, e->mvEntry);
        r->rgEntry[r->uRemainingMoves++] = *e;
    }
    r->uNextMove = 0;
    r->uNumMoves = r->uRemainingMoves;
}

// Hands the record to every idle helper (under g_uSplitLock); the index is
// published last. FALSE when no helper was idle.
static bool RecruitHelpers(SPLIT_INFO *r) {
    const uint32_t uIndex = static_cast<uint32_t>(r - g_SplitInfo);
    bool fRecruited = false;
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
        HELPER_THREAD *pHelper = &g_HelperThreads[u];
        if (AtomicRead(&pHelper->uSplitIndex) != HELPER_IDLE) continue;
        AcquireSpinLock(&r->uLock);
        AtomicWrite(&r->uNumThreadsWorking, AtomicRead(&r->uNumThreadsWorking) + 1);
        ReleaseSpinLock(&r->uLock);
        AtomicWrite(&g_uNumHelpersAvailable, AtomicRead(&g_uNumHelpersAvailable) - 1);
        AtomicWriteRelease(&pHelper->uSplitIndex, uIndex);
        fRecruited = true;
    }
    return fRecruited;
}

// Every sleeping helper wakes and looks at its own state: work or the exit.
static void WakeSleepingHelpers() { WakeSleepers(g_HelpersChanged); }

// An idle helper sleeps until it is given work or has to exit.
static void SleepUntilWorkOrExit(const HELPER_THREAD *pHelper) {
    SleepUntil(
        g_HelpersChanged,
        [pHelper] { return AtomicRead(&pHelper->uSplitIndex) != HELPER_IDLE || HelpersMustExit(); },
        SLEEP_RECHECK_TIME);
}

int32_t StartParallelSearch(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piAlpha, int32_t iBeta, int32_t *piBestScore,
                            MOVE *pmvBest, uint32_t uMoveIndex, int32_t iBaseExtension, uint32_t uDepth) {
    const uint32_t uPly = ctx->uPly;
    MOVE_STACK *pStack = &ctx->sMoveStack;
    // Step 1. Eight nested splits are the most a thread works under.
    const uint32_t uSlot = FreeSplitSlot(ctx);
    if (uSlot >= MAX_SPLITS_PER_THREAD || uPly >= MAX_PLY_PER_SEARCH - 1) return INVALID_SCORE;

    // Steps 2 and 4. A stopped search may be about to change the official
    // game: its root is read only while the search goes on.
    AcquireSpinLock(&g_uSplitLock);
    const POSITION *pRoot = GetRootPosition();
    if ((AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH) || !SearchStartedAtOfficialRoot(ctx, pRoot)) {
        ReleaseSpinLock(&g_uSplitLock);
        return INVALID_SCORE;
    }
    SPLIT_INFO *r = ClaimRecord();
    if (r == nullptr) {
        ReleaseSpinLock(&g_uSplitLock);
        return INVALID_SCORE;
    }
    // Step 3. The path from the official root.
    for (uint32_t j = 0; j < uPly; j++) r->mvPathToHere[j] = ctx->rgPlyInfo[j].mv;
    r->mvPathToHere[uPly].uMove = PATHENDMOVE_WORD;
    r->sRootPosition = *pRoot;
    // Steps 5 and 6.
    const uint32_t uBeginBefore = pStack->uBegin[uPly];
    const int32_t iAlphaAtSplit = *piAlpha;
    const uint64_t u64NodesBefore = ctx->sCounters.u64Nodes;
    FillRecord(ctx, r, *piAlpha, iBeta, *piBestScore, *pmvBest, uMoveIndex, iBaseExtension, uDepth);
    // A cutoff further out that came before the helpers ends the record before
    // any of them takes a move, so that none reports into a node already given up.
    if (ThreadUnderTerminatingSplit(ctx)) AtomicWrite(&r->fTerminate, TRUE);
    // Step 7.
    const bool fRecruited = RecruitHelpers(r);
    ReleaseSpinLock(&g_uSplitLock);
    if (fRecruited) WakeSleepingHelpers();

    // Steps 8 and 9. The master works on the record like any helper.
    ctx->pSplitInfo[uSlot] = r;
    ctx->sCounters.uSplits++;
    HelpSearch(ctx, static_cast<uint32_t>(r - g_SplitInfo));
    // Step 10. Every helper leaves once the moves run out or the record is cut
    // off. A helper's last move can take long: meanwhile the master looks at the
    // clock and, as the main thread, at the input, as its own search would.
    for (uint32_t uTries = 0; AtomicRead(&r->uNumThreadsWorking) != ONLY_MASTER_LEFT;) {
        SpinBackOff(++uTries);
        if (uTries % WAIT_TRIES_PER_CHECK == 0) CheckInputAndTimers(ctx);
    }
    // Step 11.
    if (AtomicRead(&r->fTerminate)) ctx->sCounters.uSplitsTerminated++;

    // Step 12. The results, then the record is free again.
    ctx->pSplitInfo[uSlot] = nullptr;
    AcquireSpinLock(&g_uSplitLock);
    AcquireSpinLock(&r->uLock);
    ctx->sCounters.u64Nodes = u64NodesBefore + r->sCounters.u64Nodes;
    ctx->sCounters.u64BetaCutoffs = r->sCounters.u64BetaCutoffs;
    ctx->sCounters.u64BetaCutoffsOnFirstMove = r->sCounters.u64BetaCutoffsOnFirstMove;
    const int32_t iBest = r->iBestScore;
    *piBestScore = iBest;
    *pmvBest = r->mvBest;
    if (iAlphaAtSplit < iBest && iBest < iBeta) CopyLineFromRecord(ctx, r);
    *piAlpha = r->iAlpha;
    AtomicWrite(&r->uNumThreadsWorking, 0);
    ReleaseSpinLock(&r->uLock);
    ReleaseSpinLock(&g_uSplitLock);
    pStack->uBegin[uPly] = uBeginBefore;
    return iBest;
}

// Rebuilds the split node from the record's root and path, with the record's moves as the node's list.
static void SetUpSplitNode(SEARCHER_THREAD_CONTEXT *ctx, SPLIT_INFO *r, uint32_t *puPathLength) {
    ReInitializeSearcherContext(&r->sRootPosition, ctx);
    ctx->uPositional = r->uPositional;
    ctx->pSplitInfo[0] = r;
    uint32_t j = 0;
    for (; j < MAX_PLY_PER_SEARCH - 1 && r->mvPathToHere[j].uMove != PATHENDMOVE_WORD; j++) {
        const MOVE mv = r->mvPathToHere[j];
        // The path's plies are full-width nodes with no extension of their own here.
        ctx->rgPlyInfo[j].iExtension = 0;
        ctx->rgPlyInfo[j].fInQsearch = FALSE;
        if (!MakeMove(ctx, mv)) {
            UtilPanic(CANNOT_OFFICIALLY_MAKE_MOVE_IN_SPLIT, &ctx->sPosition, PanicValue(mv.uMove), r, PanicValue(j),
                      __FILE__, __LINE__);
        }
    }
    *puPathLength = j;
    const uint32_t uPly = ctx->uPly;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[uPly];
    pRecord->fInQsearch = FALSE;
    pRecord->iExtension = 0;
    pRecord->fInCheck = (uPly == 0)                                     ? InCheck(&ctx->sPosition, ctx->sPosition.uToMove)
                        : IS_CHECKING_MOVE(ctx->rgPlyInfo[uPly - 1].mv) ? TRUE
                                                                        : FALSE;
    MOVE_STACK *pStack = &ctx->sMoveStack;
    memcpy(pStack->rgEntry, r->rgEntry, r->uNumMoves * sizeof(MOVE_STACK_ENTRY));
    pStack->uBegin[uPly] = 0;
    pStack->uEnd[uPly] = r->uNumMoves;
    pStack->uBegin[uPly + 1] = r->uNumMoves;
}

// A helper's work on one record: rebuild the node, search its moves, and go back to the root.
static void WorkOnSplit(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uSplitIndex) {
    SPLIT_INFO *r = &g_SplitInfo[uSplitIndex];
    uint32_t uPathLength = 0;
    // A count that started again at every split would seldom reach the next look at the clock.
    const uint64_t u64Nodes = ctx->sCounters.u64Nodes;
    SetUpSplitNode(ctx, r, &uPathLength);
    ctx->sCounters.u64Nodes = u64Nodes;
    HelpSearch(ctx, uSplitIndex);
    for (uint32_t j = uPathLength; j-- > 0;) UnmakeMove(ctx, ctx->rgPlyInfo[j].mv);
    ctx->pSplitInfo[0] = nullptr;
}

// Adds the ticks from u64Start to u64Now to one of the helper's totals (under
// g_uSplitLock), leaving out those from before the report was cleared.
static void AddTicks(uint64_t *pu64Total, uint64_t u64Start, uint64_t u64Now) {
    if (u64Start < s_u64TicksClearedAt) u64Start = s_u64TicksClearedAt;
    if (u64Now > u64Start) *pu64Total += u64Now - u64Start;
}

// Adds the ticks since u64Start to one of the helper's totals.
static void BookTicks(uint64_t *pu64Total, uint64_t u64Start) {
    const uint64_t u64Now = SystemReadTimeStampCounter();
    AcquireSpinLock(&g_uSplitLock);
    AddTicks(pu64Total, u64Start, u64Now);
    ReleaseSpinLock(&g_uSplitLock);
}

// An idle helper that is to exit stops counting as available, unless work arrived first.
static bool LeaveIdleLoop(HELPER_THREAD *pHelper) {
    bool fLeave = false;
    AcquireSpinLock(&g_uSplitLock);
    if (AtomicRead(&pHelper->uSplitIndex) == HELPER_IDLE) {
        AtomicWrite(&pHelper->uSplitIndex, HELPER_GONE);
        AtomicWrite(&g_uNumHelpersAvailable, AtomicRead(&g_uNumHelpersAvailable) - 1);
        fLeave = true;
    }
    ReleaseSpinLock(&g_uSplitLock);
    return fLeave;
}

uint32_t HelperThreadIdleLoop(uint32_t uHelperIndex) {
    HELPER_THREAD *pHelper = &g_HelperThreads[uHelperIndex];
    SEARCHER_THREAD_CONTEXT *ctx = &pHelper->sContext;
    uint32_t uSpins = 0;
    uint64_t u64Start = 0;
    auto idleSince = std::chrono::steady_clock::now();
    for (;;) {
        // Steps 2 and 3.
        if (uSpins == 0) u64Start = SystemReadTimeStampCounter();
        const uint32_t uSplitIndex = AtomicReadAcquire(&pHelper->uSplitIndex);
        // Step 4. A short spin, then sleep; the idle time, sleep included, is booked now and then.
        if (uSplitIndex == HELPER_IDLE) {
            if (++uSpins > IDLE_POLLS_PER_BOOKING) {
                if (std::chrono::steady_clock::now() - idleSince > IDLE_SPIN_TIME) SleepUntilWorkOrExit(pHelper);
                BookTicks(&pHelper->u64IdleTicks, u64Start);
                uSpins = 0;
            } else {
                SpinBackOff(uSpins);
            }
            if (HelpersMustExit() && LeaveIdleLoop(pHelper)) break;
            continue;
        }
        // Step 5.
        uSpins = 0;
        WorkOnSplit(ctx, uSplitIndex);
        // Step 6. Idle again; the stretch's idle part counts as busy.
        const uint64_t u64Now = SystemReadTimeStampCounter();
        AcquireSpinLock(&g_uSplitLock);
        AtomicWrite(&pHelper->uSplitIndex, HELPER_IDLE);
        AtomicWrite(&g_uNumHelpersAvailable, AtomicRead(&g_uNumHelpersAvailable) + 1);
        AddTicks(&pHelper->u64BusyTicks, u64Start, u64Now);
        ReleaseSpinLock(&g_uSplitLock);
        idleSince = std::chrono::steady_clock::now();
    }
    // Step 7.
    Trace("HELPER THREAD: thread terminating.\n");
    return 0;
}

FLAG InitializeParallelSearch() {
    const uint32_t uThreads = g_Options.uSearcherThreads;
    if (uThreads <= 1 || g_HelperThreads != nullptr) return FALSE;
    AtomicWrite(&g_uSplitLock, 0);
    memset(static_cast<void *>(g_SplitInfo), 0, sizeof(g_SplitInfo));
    AtomicWrite(&s_fHelpersMustExit, FALSE);
    const uint32_t uHelpers = uThreads - 1;
    g_HelperThreads = static_cast<HELPER_THREAD *>(SystemAllocateMemory(uHelpers * sizeof(HELPER_THREAD)));
    g_uNumHelperThreads = uHelpers;
    // Every context is complete before any thread exists: no thread sees one half-built,
    // and the helpers, which spin before they sleep, do not slow down the building of the others.
    for (uint32_t u = 0; u < uHelpers; u++) {
        HELPER_THREAD *pHelper = &g_HelperThreads[u];
        pHelper->uSplitIndex = HELPER_IDLE;
        InitializeSearcherContext(nullptr, &pHelper->sContext);
        pHelper->sContext.uThreadNumber = u + 1;
    }
    for (uint32_t u = 0; u < uHelpers; u++) {
        HELPER_THREAD *pHelper = &g_HelperThreads[u];
        if (!SystemCreateThread(HelperThreadIdleLoop, u, &pHelper->uHandle)) {
            UtilPanic(CANNOT_CREATE_THREAD, nullptr, "creating a thread", nullptr, nullptr, __FILE__, __LINE__);
        }
    }
    AtomicWrite(&g_uNumHelpersAvailable, uHelpers);
    return TRUE;
}

FLAG CleanupParallelSearch() {
    if (g_HelperThreads == nullptr) return TRUE;
    AtomicWrite(&s_fHelpersMustExit, TRUE);
    WakeSleepingHelpers();
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) SystemWaitForThreadToExit(g_HelperThreads[u].uHandle);
    SystemFreeMemory(g_HelperThreads);
    g_HelperThreads = nullptr;
    g_uNumHelperThreads = 0;
    AtomicWrite(&g_uNumHelpersAvailable, 0);
    return TRUE;
}

void ClearHelperThreadIdleness() {
    const uint64_t u64Now = SystemReadTimeStampCounter();
    AcquireSpinLock(&g_uSplitLock);
    s_u64TicksClearedAt = u64Now;
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
        g_HelperThreads[u].u64IdleTicks = 0;
        g_HelperThreads[u].u64BusyTicks = 0;
    }
    ReleaseSpinLock(&g_uSplitLock);
}

double HelperBusyPercent(uint64_t u64BusyTicks, uint64_t u64IdleTicks) {
    const double dTotal = static_cast<double>(u64BusyTicks) + static_cast<double>(u64IdleTicks);
    return (dTotal > 0) ? static_cast<double>(u64BusyTicks) / dTotal * PERCENT : 0.0;
}

void DumpHelperIdlenessReport() {
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
        AcquireSpinLock(&g_uSplitLock);
        const uint64_t u64Busy = g_HelperThreads[u].u64BusyTicks;
        const uint64_t u64Idle = g_HelperThreads[u].u64IdleTicks;
        ReleaseSpinLock(&g_uSplitLock);
        Trace("Helper thread %u: %5.2f percent busy.\n", u, HelperBusyPercent(u64Busy, u64Idle));
    }
}

FLAG EveryHelperIsIdle() {
    AcquireSpinLock(&g_uSplitLock);
    const FLAG fIdle = (AtomicRead(&g_uNumHelpersAvailable) == g_uNumHelperThreads) ? TRUE : FALSE;
    ReleaseSpinLock(&g_uSplitLock);
    return fIdle;
}

FLAG ParallelSearchIsIdle() {
    FLAG fIdle = TRUE;
    AcquireSpinLock(&g_uSplitLock);
    for (const SPLIT_INFO &r : g_SplitInfo) {
        if (AtomicRead(&r.uNumThreadsWorking) != 0) fIdle = FALSE;
    }
    uint32_t uIdleHelpers = 0;
    for (uint32_t u = 0; u < g_uNumHelperThreads; u++) {
        const HELPER_THREAD *pHelper = &g_HelperThreads[u];
        const uint32_t uSplitIndex = AtomicRead(&pHelper->uSplitIndex);
        if (uSplitIndex == HELPER_IDLE) uIdleHelpers++;
        else if (uSplitIndex != HELPER_GONE) fIdle = FALSE;
        if (pHelper->sContext.uPly != 0) fIdle = FALSE;
        for (const SPLIT_INFO *p : pHelper->sContext.pSplitInfo) {
            if (p != nullptr) fIdle = FALSE;
        }
    }
    if (AtomicRead(&g_uNumHelpersAvailable) != uIdleHelpers) fIdle = FALSE;
    ReleaseSpinLock(&g_uSplitLock);
    return fIdle;
}
