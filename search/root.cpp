// The move timer and the root driver: thinking, pondering, playing the move
// and declaring finished games.
#include "search/root.h"

#include <cstdio>

#include "book/book.h"
#include "control/command.h"
#include "control/input.h"
#include "control/main.h"
#include "control/script.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/san.h"
#include "position/ics.h"
#include "search/context.h"
#include "search/draw.h"
#include "search/dynamic.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/search.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"
#if QUORVEL_MP
#include "parallel/split.h"
#endif

MOVE_TIMER g_MoveTimer;

// Each is rebuilt from scratch at every call; they are far too large for the stack.
static SEARCHER_THREAD_CONTEXT s_ThinkContext;
static SEARCHER_THREAD_CONTEXT s_PonderContext;

// Below this many seconds on the engine's clock the timers are polled more often.
static constexpr uint32_t SHORT_CLOCK_SEC = 10;
// No pondering with this little time left.
static constexpr uint32_t MIN_PONDER_CLOCK_SEC = 9;
// The book is asked until this many probes in a row found nothing.
static constexpr uint32_t MAX_BOOK_PROBE_FAILURES = 2;

// Budgets. Moves per period: a share of what is left for the moves to the
// control, less near it; the whole game: a sixtieth; an increment: a fiftieth
// plus the increment. The extra time a hard limit allows is a multiple of the
// share; no limit may reach this fraction of the clock.
static constexpr double PERIOD_SHARE = 0.95;
static constexpr uint32_t NEAR_CONTROL_MOVES = 5;
static constexpr double NEAR_CONTROL_SHARE = 0.75;
static constexpr double WHOLE_GAME_MOVES = 60.0;
static constexpr double INCREMENT_CLOCK_SHARE = 0.02;
static constexpr uint32_t INCREMENT_MIN_CLOCK_SEC = 20;
static constexpr double EXTRA_FACTOR = 2.2;
static constexpr double CLOCK_SAFETY_SHARE = 0.875;

static void SetTimerFlags(uint32_t bv) { AtomicOr(&g_MoveTimer.bvFlags, bv); }

// The budget of one move: base seconds until the soft limit, and whole extra
// seconds that the hard limit may add.
static void MoveBudget(uint32_t N, uint32_t T, double *pdBase, double *pdExtra) {
    double dBase = 0;
    double dExtra = 0;
    switch (g_Options.eClockType) {
    case CLOCK_TYPE_NORMAL: {
        const uint32_t M = g_Options.uMovesPerTimePeriod;
        if (M > 0) {
            const uint32_t uLeft = M - ((N - 1) % M);
            dBase = PERIOD_SHARE * T / uLeft;
            uint32_t uExtra = static_cast<uint32_t>(EXTRA_FACTOR * dBase);
            if (uLeft <= NEAR_CONTROL_MOVES) {
                dBase = NEAR_CONTROL_SHARE * dBase;
                uExtra /= 2;
            }
            dExtra = uExtra;
        } else {
            dBase = T * (1.0 / WHOLE_GAME_MOVES);
            dExtra = static_cast<uint32_t>(EXTRA_FACTOR * dBase);
        }
        break;
    }
    case CLOCK_TYPE_FIXED:
        dBase = g_Options.uSearchTimeLimit;
        break;
    case CLOCK_TYPE_INCREMENT:
        if (T < INCREMENT_MIN_CLOCK_SEC) {
            dBase = INCREMENT_CLOCK_SHARE * T;
        } else {
            dBase = INCREMENT_CLOCK_SHARE * T + g_Options.uSearchTimeLimit;
            dExtra = static_cast<uint32_t>(EXTRA_FACTOR * dBase);
        }
        // The increment arrives only after the move: never budget the clock away.
        if (dBase > CLOCK_SAFETY_SHARE * T) dBase = CLOCK_SAFETY_SHARE * T;
        break;
    default:
        break;
    }
    *pdBase = dBase;
    *pdExtra = dExtra;
}

void SetMoveTimerForSearch(FLAG fSwitchOver, uint32_t uColor) {
    // Step 1.
    const uint32_t N = GetMoveNumber(uColor);
    const uint32_t T = g_Options.uEngineClockSec;

    // Step 2. A new search starts its clock; a converted ponder search keeps its own.
    if (!fSwitchOver) {
        AtomicWriteTime(&g_MoveTimer.dStartTime, SystemTimeStamp());
        AtomicWrite(&g_MoveTimer.bvFlags, 0);
    }
    const double dStart = AtomicReadTime(&g_MoveTimer.dStartTime);

    // Step 3.
    uint32_t uMask = NODE_MASK_NORMAL;
    if (WeAreRunningASuite()) {
        uMask = NODE_MASK_SUITE;
    } else if (T < SHORT_CLOCK_SEC) {
        uMask = NODE_MASK_SHORT_CLOCK;
    }
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, uMask);

    // Steps 4 and 5.
    if (g_Options.eClockType == CLOCK_TYPE_NONE) {
        AtomicWriteTime(&g_MoveTimer.dSoftTimeLimit, NO_TIME_LIMIT);
        AtomicWriteTime(&g_MoveTimer.dHardTimeLimit, NO_TIME_LIMIT);
    } else {
        double dBase, dExtra;
        MoveBudget(N, T, &dBase, &dExtra);
        AtomicWriteTime(&g_MoveTimer.dSoftTimeLimit, dStart + dBase);
        const bool fExtraFits = dBase + dExtra < CLOCK_SAFETY_SHARE * T;
        AtomicWriteTime(&g_MoveTimer.dHardTimeLimit, dStart + dBase + (fExtraFits ? dExtra : 0.0));
    }

    // Step 6.
    const double dSoft = AtomicReadTime(&g_MoveTimer.dSoftTimeLimit);
    if (g_Options.fPostLines == TRUE && dSoft > 0) {
        Trace("SetMoveTimer: Soft time limit %s seconds.\n", TimeToString(dSoft - dStart));
        Trace("SetMoveTimer: Hard time limit %s seconds.\n",
              TimeToString(AtomicReadTime(&g_MoveTimer.dHardTimeLimit) - dStart));
        if (fSwitchOver) Trace("SetMoveTimer: Already searched %s seconds.\n", TimeToString(SystemTimeStamp() - dStart));
    }
}

void SetMoveTimerToThinkForever() {
    AtomicWriteTime(&g_MoveTimer.dStartTime, SystemTimeStamp());
    AtomicWriteTime(&g_MoveTimer.dSoftTimeLimit, NO_TIME_LIMIT);
    AtomicWriteTime(&g_MoveTimer.dHardTimeLimit, NO_TIME_LIMIT);
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, NODE_MASK_FOREVER);
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
}

// Sets the stop bit with the reason and the time searched.
static FLAG StopOnTimer(const char *szReason, double dElapsed) {
    Trace("%s (%3.1f sec) --> stop searching now\n", szReason, dElapsed);
    SetTimerFlags(TIMER_STOP_SEARCH);
    return TRUE;
}

FLAG CheckInputAndTimers(SEARCHER_THREAD_CONTEXT *ctx) {
    // Step 1. Only the main thread reads input during a search. A script's
    // lines come before anything queued, so its searches read nothing: only a
    // quit or the end of input stops them.
    if (ctx->uThreadNumber == 0 && ScriptNestingDepth() != 0) {
        if (ExitAtEndOfInput() == TRUE) {
            StopSearchAndWaitForHelpers();
            return TRUE;
        }
    } else if (ctx->uThreadNumber == 0 && NumberOfPendingInputEvents() != 0) {
        ParseUserInput(TRUE);
        if (AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH) return TRUE;
        if (ThreadUnderTerminatingSplit(ctx)) return TRUE;
    }

    // Steps 2 and 3.
    const double dSoft = AtomicReadTime(&g_MoveTimer.dSoftTimeLimit);
    if (dSoft == NO_TIME_LIMIT) return FALSE;
    const double dNow = SystemTimeStamp();
    const double dElapsed = dNow - AtomicReadTime(&g_MoveTimer.dStartTime);
    const uint32_t bvFlags = AtomicRead(&g_MoveTimer.bvFlags);

    // Step 4.
    if (bvFlags & TIMER_OBVIOUS_MOVE) {
        Trace("OBVIOUS MOVE / WON'T UNBLOCK --> stop searching now\n");
        SetTimerFlags(TIMER_STOP_SEARCH);
        return TRUE;
    }
    // Step 5. The soft limit ends a search only before the first move of a
    // pass is done, and never while the root fails high or low.
    const uint32_t bvKeepGoing = TIMER_FAIL_LOW | TIMER_FAIL_HIGH | TIMER_MANY_FAIL_LOWS;
    if (dNow > dSoft && (bvFlags & TIMER_SEARCHING_FIRST_MOVE) && !(bvFlags & bvKeepGoing)) {
        return StopOnTimer("SOFT TIMER", dElapsed);
    }
    // Step 6.
    if (dNow > AtomicReadTime(&g_MoveTimer.dHardTimeLimit)) return StopOnTimer("HARD TIMER", dElapsed);
    return FALSE;
}

// The official move failed: the game and the engine disagree, which nothing can mend.
[[noreturn]] static void CannotMakeMove(MOVE mv, uint32_t uLine) {
    UtilPanic(CANNOT_OFFICIALLY_MAKE_MOVE, GetRootPosition(), PanicValue(mv.uMove), nullptr, nullptr, "root", uLine);
}

// The result line of each game-end code, the draws with a word to the server.
static void AnnounceGameEnd(uint32_t uCode) {
    static const char NO_DESCRIPTION[] = "no description available";
    switch (uCode) {
    case GAME_END_BLACK_MATED:
        Trace("1-0 {white checkmates}\n");
        SetGameResultAndDescription(RESULT_WHITE_WON, NO_DESCRIPTION);
        break;
    case GAME_END_WHITE_MATED:
        Trace("0-1 {black checkmates}\n");
        SetGameResultAndDescription(RESULT_BLACK_WON, NO_DESCRIPTION);
        break;
    case GAME_END_STALEMATE:
        Trace("1/2-1/2 {stalemate}\n");
        Trace("tellics draw\n");
        SetGameResultAndDescription(RESULT_DRAW, NO_DESCRIPTION);
        break;
    case GAME_END_REPETITION:
        Trace("1/2-1/2 {third repetition of position}\n");
        Trace("tellics draw\n");
        SetGameResultAndDescription(RESULT_DRAW, NO_DESCRIPTION);
        break;
    case GAME_END_FIFTY_MOVES:
        Trace("1/2-1/2 {fifty moves without progress}\n");
        Trace("tellics draw\n");
        SetGameResultAndDescription(RESULT_DRAW, NO_DESCRIPTION);
        break;
    default:
        break;
    }
}

// A king of the side not to move in check could be taken: no game reaches
// such a position, and nothing is searched, judged or played from it.
static bool IsPlayablePosition(const POSITION *pos) { return InCheck(pos, FLIP(pos->uToMove)) != TRUE; }

// The engine refuses to move from a position no game reaches and waits in force mode.
static uint32_t RefuseUnplayablePosition() {
    Trace("Error (side not to move is in check): nothing searched\n");
    g_Options.fThinkingNow = FALSE;
    g_Options.fPonderingNow = FALSE;
    g_Options.eGameMode = GAME_MODE_FORCE;
    return GAME_END_NONE;
}

// The official position after the last move. A mate or stalemate is judged
// before the fifty-move count: a mate given on the hundredth half-move is a mate.
uint32_t DeclareTerminalStates(SEARCHER_THREAD_CONTEXT *ctx) {
    if (!IsPlayablePosition(GetRootPosition())) return GAME_END_NONE;
    ReInitializeSearcherContext(GetRootPosition(), ctx);
    const POSITION *pos = &ctx->sPosition;
    const FLAG fInCheck = InCheck(pos, pos->uToMove);
    GenerateMoves(ctx, NULLMOVE, fInCheck ? GENERATE_ESCAPES : GENERATE_ALL_MOVES);
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    bool fLegal = false;
    for (uint32_t i = pStack->uBegin[0]; i < pStack->uEnd[0] && !fLegal; i++) {
        const MOVE mv = pStack->rgEntry[i].mvEntry;
        if (MakeMove(ctx, mv)) {
            UnmakeMove(ctx, mv);
            fLegal = true;
        }
    }
    uint32_t uCode = GAME_END_NONE;
    if (!fLegal) {
        if (!fInCheck) {
            uCode = GAME_END_STALEMATE;
        } else {
            uCode = (pos->uToMove == WHITE) ? GAME_END_WHITE_MATED : GAME_END_BLACK_MATED;
        }
    } else if (pos->uFiftyMoveCount >= FIFTY_MOVE_DRAW_PLIES) {
        uCode = GAME_END_FIFTY_MOVES;
    } else if (IsLegalDrawByRepetition()) {
        uCode = GAME_END_REPETITION;
    }
    AnnounceGameEnd(uCode);
    return uCode;
}

uint32_t MakeTheMove(SEARCHER_THREAD_CONTEXT *ctx) {
    // Step 1. Only a search on the engine's own move plays anything.
    if (g_Options.fThinkingNow == TRUE) {
        if (g_Options.fPredictedMovePlayed == TRUE) {
            if (OfficiallyMakeMove(g_Options.mvMoveToPonder, 0) != TRUE) CannotMakeMove(g_Options.mvMoveToPonder, __LINE__);
            g_Options.fPredictedMovePlayed = FALSE;
        }
        const MOVE mv = ctx->mvRootMove;
        const char *szSan = MoveToSan(mv, &ctx->sPosition);
        Trace("move %s\n", (szSan != nullptr) ? szSan : "");
        if (OfficiallyMakeMove(mv, 0) != TRUE) CannotMakeMove(mv, __LINE__);
        if (g_Options.fVerbosePosting == TRUE) {
            PostMoveSearchReport(ctx);
            PostMoveTestSuiteReport(ctx);
        }
    }
    // Steps 2 and 3.
    g_Options.fThinkingNow = FALSE;
    g_Options.fPonderingNow = FALSE;
    return DeclareTerminalStates(ctx);
}

// The book's move, played and sent in coordinate text; FALSE when there is none to play.
static bool PlayBookMove(POSITION *pos) {
    if (g_uBookProbeFailures > MAX_BOOK_PROBE_FAILURES || WeAreRunningASuite()) return false;
    const MOVE mv = BookMove(pos, BOOKMOVE_SELECT_MOVE);
    if (mv.uMove == NULLMOVE_WORD) {
        g_uBookProbeFailures++;
        return false;
    }
    g_uBookProbeFailures = 0;
    if (OfficiallyMakeMove(mv, 0) != TRUE) return false;
    const char *szIcs = MoveToIcs(mv);
    Trace("move %s\n", (szIcs != nullptr) ? szIcs : "");
    return true;
}

uint32_t Think(POSITION *pos) {
    if (!IsPlayablePosition(pos) || !IsPlayablePosition(GetRootPosition())) return RefuseUnplayablePosition();

    // Steps 1 and 2.
    SEARCHER_THREAD_CONTEXT *ctx = &s_ThinkContext;
    InitializeSearcherContext(pos, ctx);
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
    g_Options.fPonderingNow = FALSE;
    g_Options.fThinkingNow = TRUE;
    g_Options.fPredictedMovePlayed = FALSE;

    // Step 3.
    if (char *szFen = PositionToFen(&ctx->sPosition)) {
        Trace("The root position is: %s\n", szFen);
        SystemFreeMemory(szFen);
    }

    // Step 4. Older history counts for less, and the table starts a new generation.
    MaintainDynamicMoveOrdering();
    DirtyHashTable();

    // Step 5.
    if (PlayBookMove(pos)) {
        g_Options.fThinkingNow = FALSE;
        g_Options.fPonderingNow = FALSE;
        return DeclareTerminalStates(ctx);
    }

    // Steps 6 and 7. The helpers' busy report covers this search alone.
    SetMoveTimerForSearch(FALSE, pos->uToMove);
#if QUORVEL_MP
    ClearHelperThreadIdleness();
#endif
    const uint32_t uCode = Iterate(ctx);
    if (uCode != GAME_END_NONE) return uCode;
    return MakeTheMove(ctx);
}

uint32_t Ponder(POSITION *pos) {
    if (!IsPlayablePosition(pos) || !IsPlayablePosition(GetRootPosition())) return RefuseUnplayablePosition();

    // Step 1.
    SEARCHER_THREAD_CONTEXT *ctx = &s_PonderContext;
    InitializeSearcherContext(pos, ctx);
    g_Options.fThinkingNow = FALSE;
    g_Options.fPredictedMovePlayed = FALSE;

    // Step 2.
    if (g_Options.eGameMode == GAME_MODE_FORCE || g_Options.uEngineClockSec <= MIN_PONDER_CLOCK_SEC) {
        g_Options.fPonderingNow = FALSE;
        return GAME_END_NONE;
    }

    // Step 3. The reply the table expects.
    g_Options.fPonderingNow = TRUE;
    g_Options.mvMoveToPonder = GetPonderMove(pos);
    if (g_Options.mvMoveToPonder.uMove == NULLMOVE_WORD) {
        g_Options.fPonderingNow = FALSE;
        return GAME_END_NONE;
    }

    // Step 4.
    MaintainDynamicMoveOrdering();
    DirtyHashTable();

    // Step 5. A stored move may belong to another position: it is matched
    // against the generated moves, and the generated word is the one kept.
    if (!MakeUserMove(ctx, g_Options.mvMoveToPonder)) {
        g_Options.fPonderingNow = FALSE;
        return GAME_END_NONE;
    }
    g_Options.mvMoveToPonder = ctx->rgPlyInfo[0].mv;

    // Step 6.
    AtomicWriteTime(&g_MoveTimer.dStartTime, SystemTimeStamp());
    AtomicWriteTime(&g_MoveTimer.dSoftTimeLimit, NO_TIME_LIMIT);
    AtomicWriteTime(&g_MoveTimer.dHardTimeLimit, NO_TIME_LIMIT);
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, NODE_MASK_PONDER);
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
    MakeStatusLine();
#if QUORVEL_MP
    ClearHelperThreadIdleness();
#endif

    // Step 7. A predicted move that would end the game is only a guess: the
    // game goes on with the move really played.
    if (Iterate(ctx) != GAME_END_NONE) {
        g_Options.fPonderingNow = FALSE;
        return GAME_END_NONE;
    }
    return MakeTheMove(ctx);
}
