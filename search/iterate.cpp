// Iterative deepening, aspiration windows, the root search and the post-move report.
#include "search/iterate.h"

#include <cstdio>
#include <cstdlib>

#include "control/main.h"
#include "control/script.h"
#include "eval/eval.h"
#include "position/escape.h"
#include "position/move.h"
#include "position/piece.h"
#include "search/context.h"
#include "search/dynamic.h"
#include "search/root.h"
#include "search/search.h"
#include "search/thinking.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"
#if QUORVEL_MP
#include "parallel/split.h"
#endif

uint32_t g_uIterateDepth;
uint32_t g_uHardExtendLimit;
uint32_t g_uExtensionReduction[MAX_PLY_PER_SEARCH];
FLAG g_fCanSplit[MAX_PLY_PER_SEARCH];
int32_t g_iRootScore[2];
uint32_t g_uSearchSortLimits[MAX_PLY_PER_SEARCH];

// Moves picked with history near the root, by ply; deeper plies take the last value.
static constexpr uint32_t SORT_LIMITS_NEAR_ROOT[] = {0, 17, 12, 9, 7, 6};
static constexpr uint32_t SORT_LIMIT_DEEP = 5;

// Extension reductions by ply, in tiers measured in iterations: none up to 2d
// plies, then 16 up to 2.5d, 32 up to 3d, 48 up to 4d, and so much beyond
// that no extension survives.
static constexpr uint32_t REDUCTION_TIER_1 = 16;
static constexpr uint32_t REDUCTION_TIER_2 = 32;
static constexpr uint32_t REDUCTION_TIER_3 = 48;
static constexpr uint32_t REDUCTION_BEYOND = 320;
// The quiescence search goes at most this many times the iteration's plies deep.
static constexpr uint32_t HARD_EXTEND_FACTOR = 4;
// Splits are allowed at nodes with at least about 3d/10 plies left.
static constexpr uint32_t SPLIT_DEPTH_NUMERATOR = 3;
static constexpr uint32_t SPLIT_DEPTH_DENOMINATOR = 10;

// A root search of iteration d starts half a ply deeper than d plies; a
// checking root move loses only half a ply.
static constexpr uint32_t ROOT_DEPTH_BONUS = ONE_PLY / 2;
static constexpr uint32_t CHECKING_ROOT_MOVE_DEPTH = ONE_PLY / 2;
// The aspiration window around the last score, and how it widens.
static constexpr int32_t ASPIRATION_WINDOW = 75;
static constexpr int32_t WIDENING_STEPS[] = {150, 375, INFINITE_SCORE};
static constexpr uint32_t LAST_WIDENING = 2;
static constexpr int32_t WIDEN_FULLY_DISTANCE = 600;
// From the fourth fail low of a search on, the timer lets it run longer.
static constexpr uint32_t MANY_FAIL_LOWS = 3;
// The node count of a root move's subtree counts in its sort value in 512ths, 29 bits at most.
static constexpr uint32_t ROOT_NODE_SHIFT = 9;
static constexpr uint64_t ROOT_NODE_MASK = 0x1FFFFFFF;

// Most moves with history near the root, five from ply 6 on.
void InitializeSearchDepthArray() {
    for (uint32_t &u : g_uSearchSortLimits) u = SORT_LIMIT_DEEP;
    for (uint32_t u = 0; u < ArrayLength(SORT_LIMITS_NEAR_ROOT); u++) g_uSearchSortLimits[u] = SORT_LIMITS_NEAR_ROOT[u];
}

void PrepareIterationTables(uint32_t d) {
    AtomicWrite(&g_uIterateDepth, d);
    AtomicWrite(&g_uHardExtendLimit, HARD_EXTEND_FACTOR * d);
    for (uint32_t x = 0; x < MAX_PLY_PER_SEARCH; x++) {
        uint32_t r = REDUCTION_BEYOND;
        if (x < 2 * d) {
            r = 0;
        } else if (x < 2 * d + d / 2) {
            r = REDUCTION_TIER_1;
        } else if (x < 3 * d) {
            r = REDUCTION_TIER_2;
        } else if (x < 4 * d) {
            r = REDUCTION_TIER_3;
        }
        AtomicWrite(&g_uExtensionReduction[x], r);
    }
    // The largest whole number below 3d/10.
    const uint32_t q = (SPLIT_DEPTH_NUMERATOR * d - 1) / SPLIT_DEPTH_DENOMINATOR;
    for (uint32_t x = 0; x < MAX_PLY_PER_SEARCH; x++) AtomicWrite(&g_fCanSplit[x], (x + 1 >= q) ? TRUE : FALSE);
    AtomicWrite(&g_fCanSplit[0], FALSE);
}

// A limit of 0 still searches one ply, and nothing searches past the last iteration.
uint32_t IterationLimit() {
    const uint32_t u = g_Options.uSearchDepthLimit;
    if (u == 0) return 1;
    return (u > MAX_ITERATIONS) ? MAX_ITERATIONS : u;
}

static void SetRootScore(uint32_t uToMove, int32_t iScore) {
    AtomicWrite(reinterpret_cast<uint32_t *>(&g_iRootScore[uToMove]), static_cast<uint32_t>(iScore));
    AtomicWrite(reinterpret_cast<uint32_t *>(&g_iRootScore[FLIP(uToMove)]), static_cast<uint32_t>(-iScore));
}

static void ClearSearchedMarks(SEARCHER_THREAD_CONTEXT *ctx) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    for (uint32_t i = pStack->uBegin[ctx->uPly]; i < pStack->uEnd[ctx->uPly]; i++) {
        pStack->rgEntry[i].bvEntryFlags &= ~ENTRY_FLAG_SEARCHED;
    }
}

static void SetTimerFlags(uint32_t bv) { AtomicOr(&g_MoveTimer.bvFlags, bv); }
static void ClearTimerFlags(uint32_t bv) { AtomicAnd(&g_MoveTimer.bvFlags, ~bv); }
static bool TimerFlagSet(uint32_t bv) { return (AtomicRead(&g_MoveTimer.bvFlags) & bv) != 0; }

// The search's end time and node count, which the reports and the suite totals read.
static void RecordSearchEnd(const SEARCHER_THREAD_CONTEXT *ctx) {
    g_Options.u64LastSearchNodes = ctx->sCounters.u64Nodes;
    AtomicWriteTime(&g_MoveTimer.dEndTime, SystemTimeStamp());
}

// Generates the root moves and classifies the root: returns the number of
// legal moves (0, 1, or 2 for more), the only legal move in *pmvOnly, and in
// *pmvFirst the legal move the root search would take first, which is played
// if the search is stopped before any root move has a score.
static uint32_t IterateIsRootCheckmateStalemateOneMove(SEARCHER_THREAD_CONTEXT *ctx, FLAG fInCheck, MOVE *pmvOnly,
                                                       MOVE *pmvFirst) {
    GenerateMoves(ctx, NULLMOVE, fInCheck ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    uint32_t uLegal = 0;
    int32_t iFirstSort = 0;
    *pmvOnly = NULLMOVE;
    *pmvFirst = NULLMOVE;
    for (uint32_t i = pStack->uBegin[ctx->uPly]; i < pStack->uEnd[ctx->uPly]; i++) {
        const MOVE_STACK_ENTRY *e = &pStack->rgEntry[i];
        if (!MakeMove(ctx, e->mvEntry)) continue;
        UnmakeMove(ctx, e->mvEntry);
        if (uLegal == 0) *pmvOnly = e->mvEntry;
        if (uLegal == 0 || e->iSortValue > iFirstSort) {
            *pmvFirst = e->mvEntry;
            iFirstSort = e->iSortValue;
        }
        uLegal++;
    }
    return (uLegal > 2) ? 2 : uLegal;
}

// One widening step of a window edge after a result outside it: small steps
// first, everything once the score moved far or the steps are used up.
static int32_t IterateWidenWindow(int32_t iRootScore, int32_t t, int32_t iDirection, uint32_t *puStep) {
    if (abs(iRootScore - t) > WIDEN_FULLY_DISTANCE || *puStep == LAST_WIDENING) {
        *puStep = LAST_WIDENING;
        return iDirection * INFINITE_SCORE;
    }
    return t + iDirection * WIDENING_STEPS[(*puStep)++];
}

// The root's line becomes mv alone.
static void SetRootLine(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv) {
    const uint32_t uPly = ctx->uPly;
    ctx->rgPlyInfo[uPly].PV[uPly] = mv;
    if (uPly + 1 < MAX_PLY_PER_SEARCH) ctx->rgPlyInfo[uPly].PV[uPly + 1] = NULLMOVE;
}

static void StopWithReason(const char *szReason) {
    Trace("%s --> stop searching now\n", szReason);
    SetTimerFlags(TIMER_STOP_SEARCH);
}

uint32_t Iterate(SEARCHER_THREAD_CONTEXT *ctx) {
    POSITION *pos = &ctx->sPosition;
    const uint32_t uSide = pos->uToMove;

    // Step 1. The root's estimate seeds the aspiration window.
    const FLAG fInCheck = InCheck(pos, uSide);
    SetRootScore(uSide, GetRoughEvalScore(ctx, -INFINITE_SCORE, INFINITE_SCORE, TRUE));

    // Steps 2 to 4. Mated, stalemated, or a single legal move.
    ctx->rgPlyInfo[ctx->uPly].fInCheck = fInCheck;
    MOVE mvOnly, mvFirst;
    const uint32_t uLegal = IterateIsRootCheckmateStalemateOneMove(ctx, fInCheck, &mvOnly, &mvFirst);
    if (uLegal == 0) {
        if (!fInCheck) return GAME_END_STALEMATE;
        return (uSide == WHITE) ? GAME_END_WHITE_MATED : GAME_END_BLACK_MATED;
    }
    if (uLegal == 1) {
        ctx->mvRootMove = mvOnly;
        ctx->iRootScore = 0;
        ctx->uRootDepth = 0;
        SetRootLine(ctx, mvOnly);
        snprintf(ctx->szLastPV, sizeof(ctx->szLastPV), "only");
        if (g_Options.fPonderingNow) {
            Trace("ONLY PONDER --> move immediately if prediction correct.\n");
        } else {
            StopWithReason("ONLY MOVE");
        }
        SetTimerFlags(TIMER_OBVIOUS_MOVE);
        RecordSearchEnd(ctx);
        return GAME_END_NONE;
    }
    // Until a root move has a score, the move the search tries first stands in.
    ctx->mvRootMove = mvFirst;
    ctx->iRootScore = 0;
    ctx->uRootDepth = 0;
    SetRootLine(ctx, mvFirst);

    // Step 5. Deeper and deeper, each iteration in a window around the last score.
    int32_t iAlpha = -INFINITE_SCORE, iBeta = INFINITE_SCORE;
    uint32_t uStep = 0, uFailLows = 0;
    for (uint32_t d = 1; d <= IterationLimit(); d++) {
        ClearSearchedMarks(ctx);
        PrepareIterationTables(d);
        if (iBeta > INFINITE_SCORE) iBeta = INFINITE_SCORE;
        int32_t t;
        for (;;) {
            if (iAlpha < -INFINITE_SCORE) iAlpha = -INFINITE_SCORE;
            if (iAlpha >= iBeta) iAlpha = iBeta - 1;
            t = RootSearch(ctx, iAlpha, iBeta, d * ONE_PLY + ROOT_DEPTH_BONUS);
            if (TimerFlagSet(TIMER_STOP_SEARCH)) break;
            const int32_t iLast = static_cast<int32_t>(AtomicRead(reinterpret_cast<const uint32_t *>(&g_iRootScore[uSide])));
            if (iAlpha < t && t < iBeta) {
                SetRootScore(uSide, t);
                ClearTimerFlags(TIMER_FAIL_HIGH | TIMER_FAIL_LOW);
                CheckTestSuiteMove(ctx->mvRootMove);
                iAlpha = t - ASPIRATION_WINDOW;
                iBeta = t + ASPIRATION_WINDOW;
                uStep = 0;
                break;
            }
            if (t <= iAlpha) {
                SetTimerFlags(TIMER_FAIL_LOW);
                if (++uFailLows > MANY_FAIL_LOWS) SetTimerFlags(TIMER_MANY_FAIL_LOWS);
                iAlpha = IterateWidenWindow(iLast, t, -1, &uStep);
                ClearSearchedMarks(ctx);
                if (iBeta > INFINITE_SCORE) iBeta = INFINITE_SCORE;
            } else {
                // A fail high searches again only the move that failed and those not yet searched.
                SetTimerFlags(TIMER_FAIL_HIGH);
                iBeta = IterateWidenWindow(iLast, t, 1, &uStep);
            }
        }
        if (-INFINITE_SCORE <= t && t <= INFINITE_SCORE && abs(t) >= INFINITE_SCORE - static_cast<int32_t>(d)) {
            StopWithReason("FORCED MATE");
        }
        if (d >= IterationLimit()) StopWithReason("DEPTH LIMIT");
        if (TimerFlagSet(TIMER_STOP_SEARCH)) break;
    }

    // Step 6. A root still failing low plays its best move without a line
    // after it; so does a pass stopped before it found a best move (its start
    // emptied the root's line).
    RecordSearchEnd(ctx);
    const MOVE mvHead = ctx->rgPlyInfo[ctx->uPly].PV[ctx->uPly];
    if (TimerFlagSet(TIMER_FAIL_LOW) || !IS_SAME_MOVE(mvHead, ctx->mvRootMove)) SetRootLine(ctx, ctx->mvRootMove);
    return GAME_END_NONE;
}

int32_t RootSearch(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, uint32_t uDepth) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    SEARCH_STATE *pState = &ctx->sSearchState;
    const uint32_t uPly = ctx->uPly;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[uPly];

    // Step 1.
    int32_t iBest = -INFINITE_SCORE;
    const int32_t iAlphaAtStart = iAlpha;
    uint32_t uLegal = 0;
    MOVE mvLast = NULLMOVE;
    ctx->sCounters.u64Nodes++;
    pRecord->PV[uPly] = NULLMOVE;
    pRecord->mvBest = NULLMOVE;
    SetTimerFlags(TIMER_SEARCHING_FIRST_MOVE);

    // Step 2. The moves in root order, each searched once per pass.
    for (uint32_t i = pStack->uBegin[uPly]; i < pStack->uEnd[uPly]; i++) {
        SelectMoveAtRoot(ctx, i);
        MOVE_STACK_ENTRY *e = &pStack->rgEntry[i];
        if (e->bvEntryFlags & ENTRY_FLAG_SEARCHED) break;
        e->bvEntryFlags |= ENTRY_FLAG_SEARCHED;
        MOVE mv = e->mvEntry;
        mv.bvFlags = mv.bvFlags | WouldGiveCheck(ctx, mv);
        if (!MakeMove(ctx, mv)) continue;
        uLegal++;
        mvLast = mv;
        const uint64_t u64NodesBefore = ctx->sCounters.u64Nodes;
        const uint32_t uChild = uDepth - (IS_CHECKING_MOVE(mv) ? CHECKING_ROOT_MOVE_DEPTH : ONE_PLY);

        // Principal-variation search: the first move with the full window.
        pState->fVerifyNullmove = TRUE;
        pState->uQsearchDepth = 0;
        int32_t v;
        if (uLegal == 1) {
            v = -Search(ctx, -iBeta, -iAlpha, uChild);
        } else {
            v = -Search(ctx, -iAlpha - 1, -iAlpha, uChild);
            if (iAlpha < v && v < iBeta && !SearchMustStop(ctx)) v = -Search(ctx, -iBeta, -iAlpha, uChild);
        }
        pState->fVerifyNullmove = FALSE;
        UnmakeMove(ctx, mv);
        if (SearchMustStop(ctx)) return INVALID_SCORE;

        const uint64_t u64Subtree = ((ctx->sCounters.u64Nodes - u64NodesBefore) >> ROOT_NODE_SHIFT) & ROOT_NODE_MASK;
        e->iSortValue = v + static_cast<int32_t>(u64Subtree);
        if (v > iBest) {
            iBest = v;
            pRecord->mvBest = mv;
            if (v > iAlpha) {
                ctx->mvRootMove = mv;
                ctx->iRootScore = v;
                ctx->uRootDepth = uDepth;
                e->iSortValue = ROOT_SORT_BEST;
                for (uint32_t j = pStack->uBegin[uPly]; j < i; j++) {
                    if (pStack->rgEntry[j].iSortValue == ROOT_SORT_BEST) pStack->rgEntry[j].iSortValue = ROOT_SORT_FORMER_BEST;
                }
                UpdatePV(ctx, mv);
                if (v >= iBeta) {
                    UpdateDynamicMoveOrdering(ctx, uDepth, mv, v, i + 1);
                    UtilPrintPV(ctx, iAlpha, iBeta, v, mv);
                    ctx->sCounters.u64BetaCutoffs++;
                    if (uLegal == 1) ctx->sCounters.u64BetaCutoffsOnFirstMove++;
                    e->bvEntryFlags &= ~ENTRY_FLAG_SEARCHED;
                    return v;
                }
                UtilPrintPV(ctx, iAlpha, iBeta, v, mv);
                iAlpha = v;
            }
        }
        ClearTimerFlags(TIMER_SEARCHING_FIRST_MOVE);
    }

    // Step 3. Nothing raised alpha: a fail-low line.
    if (iAlpha == iAlphaAtStart) UtilPrintPV(ctx, iAlpha, iBeta, iBest, mvLast);
    return iBest;
}

// Part over whole plus one, in percent.
static double Percent(uint64_t u64Part, uint64_t u64Whole) {
    return 100.0 * static_cast<double>(u64Part) / (static_cast<double>(u64Whole) + 1.0);
}

void PostMoveSearchReport(SEARCHER_THREAD_CONTEXT *ctx) {
    static constexpr double REPORT_TIME_PAD = 0.01;
    const COUNTERS *c = &ctx->sCounters;
    const double T =
        AtomicReadTime(&g_MoveTimer.dEndTime) - AtomicReadTime(&g_MoveTimer.dStartTime) + REPORT_TIME_PAD;
    const uint64_t N = c->u64Nodes;
    const double dNps = static_cast<double>(N) / T;
    Trace("---------------------------------------------\n"
          "Searched for %5.1f seconds, saw %llu nodes (%llu qnodes) (%6.0f nps).\n",
          T, static_cast<unsigned long long>(N), static_cast<unsigned long long>(c->u64QNodes), dNps);
    if (g_Options.fThinkingNow) {
        // The line is cut to what one server message may hold.
        static constexpr size_t TELL_LINE_CHARS = 255;
        char szLine[2 * PV_TEXT_BYTES];
        snprintf(szLine, sizeof(szLine), "d%u, %s, %3.1fs, %6.0f nps, PV=%s", ctx->uRootDepth / ONE_PLY,
                 ScoreToString(ctx->iRootScore), T, dNps, ctx->szLastPV);
        szLine[TELL_LINE_CHARS] = '\0';
        Trace("tellothers %s\n", szLine);
    }
#if QUORVEL_MP
    if (c->uSplits != 0) {
        Trace("Split %u times total ", c->uSplits);
        Trace("(~%7.2fx/sec).\n", c->uSplits / T);
        Trace("  ...%u (%5.2f percent) terminated early.\n", c->uSplitsTerminated,
              Percent(c->uSplitsTerminated, c->uSplits));
        DumpHelperIdlenessReport();
    }
#endif
    Trace("Hashing percentages: (%5.3f total, %5.3f useful)\n", Percent(c->u64HashHits, c->u64HashProbes),
          Percent(c->u64HashUseful, c->u64HashProbes));
    Trace("Pawn hash hitrate: %5.3f percent.\n", Percent(c->u64PawnHashHits, c->u64PawnHashProbes));
    Trace("Null move cutoff rate: %5.3f percent.\n", Percent(c->u64NullmoveCutoffs, c->u64NullmovesTried));
    Trace("First move beta cutoff rate was %5.3f percent.\n",
          Percent(c->u64BetaCutoffsOnFirstMove, c->u64BetaCutoffs));
    const uint64_t u64Evals = c->u64EvalHashHits + c->u64LazyEvals + c->u64FullEvals;
    Trace("Eval percentages: (%5.2f hash, %5.2f lazy, %5.2f full)\n", Percent(c->u64EvalHashHits, u64Evals),
          Percent(c->u64LazyEvals, u64Evals), Percent(c->u64FullEvals, u64Evals));
    Trace("Extensions: (%u +, %u q+, %u 1mv, %u !kmvs, %u mult+, %u pawn\n"
          "             %u threat, %u zug, %u sing, %u endg, %u bm, %u recap)\n",
          c->uCheckExtensions, c->uQsearchCheckExtensions, c->uOneReplyExtensions, c->uNoKingMovesExtensions,
          c->uMultiCheckExtensions, c->uPawnPushExtensions, c->uThreatExtensions, c->uZugzwangExtensions,
          c->uSingularExtensions, c->uEndgameExtensions, c->uBotvinnikMarkoffExtensions, c->uRecaptureExtensions);
    FlushLogFile();
}
