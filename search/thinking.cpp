// Thinking lines and the text of principal variations.
#include "search/thinking.h"

#include <cstdio>
#include <cstring>

#include "control/main.h"
#include "position/move.h"
#include "position/san.h"
#include "search/context.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/root.h"
#include "system/unix.h"
#include "system/util.h"

// The walk stops once the text is longer than this.
static constexpr size_t PV_WALK_STOP_LENGTH = 246;
// Thinking lines wait until the search has run this long (shorter with verbose posting).
static constexpr double FIRST_LINE_SECONDS = 0.35;
static constexpr double FIRST_LINE_SECONDS_VERBOSE = 0.15;
static constexpr double CENTISECONDS_PER_SECOND = 100.0;
// What SAN text says of a move that is not legal in the position.
static const char ILLEGAL_SAN[] = "ILLEGAL";

// Appends text to a buffer of uSize bytes, cutting it where the room ends.
static void AppendText(char *szBuffer, size_t uSize, const char *szText) {
    const size_t uLen = strlen(szBuffer);
    if (uLen + 1 >= uSize) return;
    snprintf(szBuffer + uLen, uSize - uLen, "%s", szText);
}

// Hash moves come from a shared table and may belong to another position:
// they are matched against the generated moves before they are made.
void FinishPVTailFromHash(SEARCHER_THREAD_CONTEXT *ctx, char *szText, size_t uRoom) {
    if (g_pHashTable == nullptr) return;
    MOVE mvMade[MAX_PLY_PER_SEARCH];
    uint32_t uMade = 0;
    char *pEnd = szText + strlen(szText);
    while (ctx->uPly < MAX_PLY_PER_SEARCH) {
        const MOVE mv = GetPonderMove(&ctx->sPosition);
        if (mv.uMove == NULLMOVE_WORD) break;
        const char *szSan = MoveToSan(mv, &ctx->sPosition);
        if (szSan == nullptr || strcmp(szSan, ILLEGAL_SAN) == 0) break;
        const size_t n = strlen(szSan);
        if (uRoom <= n + 1) break;
        uRoom -= n + 1;
        memcpy(pEnd, szSan, n);
        pEnd[n] = ' ';
        pEnd += n + 1;
        *pEnd = '\0';
        if (!MakeUserMove(ctx, mv)) break;
        mvMade[uMade++] = ctx->rgPlyInfo[ctx->uPly - 1].mv;
    }
    while (uMade > 0) UnmakeMove(ctx, mvMade[--uMade]);
}

const char *WalkPV(SEARCHER_THREAD_CONTEXT *ctx) {
    static char s_szPV[PV_TEXT_BYTES];
    s_szPV[0] = '\0';
    const uint32_t s = ctx->uPly;
    const MOVE *pPV = ctx->rgPlyInfo[s].PV;
    MOVE mvMade[MAX_PLY_PER_SEARCH];
    uint32_t uMade = 0;
    for (uint32_t i = s; i < MAX_PLY_PER_SEARCH; i++) {
        const MOVE mv = pPV[i];
        if (mv.uMove == NULLMOVE_WORD) break;
        if (mv.uMove == HASHMOVE_WORD) {
            AppendText(s_szPV, sizeof(s_szPV), "<TT> ");
            FinishPVTailFromHash(ctx, s_szPV, sizeof(s_szPV) - strlen(s_szPV));
            break;
        }
        if (mv.uMove == RECOGNMOVE_WORD) {
            AppendText(s_szPV, sizeof(s_szPV), "<REC>");
            break;
        }
        if (mv.uMove == DRAWMOVE_WORD) {
            AppendText(s_szPV, sizeof(s_szPV), "<=>");
            break;
        }
        // A move that has no SAN form here is not played: its text ends the line.
        const char *szSan = MoveToSan(mv, &ctx->sPosition);
        AppendText(s_szPV, sizeof(s_szPV), (szSan != nullptr) ? szSan : ILLEGAL_SAN);
        AppendText(s_szPV, sizeof(s_szPV), " ");
        if (szSan == nullptr || strcmp(szSan, ILLEGAL_SAN) == 0 || !MakeMove(ctx, mv)) break;
        mvMade[uMade++] = mv;
        if (strlen(s_szPV) > PV_WALK_STOP_LENGTH) break;
    }
    while (uMade > 0) UnmakeMove(ctx, mvMade[--uMade]);
    return s_szPV;
}

// A thinking line is printed only while thinking on the engine's own move
// with posting on, and not in the first moments of the search.
static bool ThinkingLineWanted(double dElapsed) {
    if (g_Options.fThinkingNow != TRUE || g_Options.fPostLines != TRUE) return false;
    return dElapsed > FIRST_LINE_SECONDS || (dElapsed > FIRST_LINE_SECONDS_VERBOSE && g_Options.fVerbosePosting);
}

void UtilPrintPV(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, int32_t iScore, MOVE mv) {
    const double dElapsed = SystemTimeStamp() - AtomicReadTime(&g_MoveTimer.dStartTime);

    // The last variation is kept whether or not it is printed.
    if (iAlpha < iScore && iScore < iBeta) {
        snprintf(ctx->szLastPV, sizeof(ctx->szLastPV), "%s", WalkPV(ctx));
    } else if (iScore >= iBeta) {
        const char *szSan = MoveToSan(mv, &ctx->sPosition);
        snprintf(ctx->szLastPV, sizeof(ctx->szLastPV), "%s", (szSan != nullptr) ? szSan : "");
    }
    if (!ThinkingLineWanted(dElapsed)) return;

    const uint32_t uDepth = AtomicRead(&g_uIterateDepth);
    const unsigned long long u64Nodes = ctx->sCounters.u64Nodes;
    if (g_Options.fXboard) {
        const uint32_t uCentiseconds = static_cast<uint32_t>(dElapsed * CENTISECONDS_PER_SECOND);
        if (iScore <= iAlpha) {
            Trace("%2u %6d %5u %-12llu FL --\n", uDepth, iScore, uCentiseconds, u64Nodes);
        } else if (iScore >= iBeta) {
            Trace("%2u %6d %5u %-12llu %s ++\n", uDepth, iScore, uCentiseconds, u64Nodes, ctx->szLastPV);
        } else {
            Trace("%2u %6d %5u %-12llu %s\n", uDepth, iScore, uCentiseconds, u64Nodes, ctx->szLastPV);
        }
        return;
    }
    char szScore[16];
    snprintf(szScore, sizeof(szScore), "%s", ScoreToString(iScore));
    const char *szTime = TimeToString(dElapsed);
    if (iScore <= iAlpha) {
        Trace("%2u- %5s  %-9s  %-11llu  FL --\n", uDepth, szScore, szTime, u64Nodes);
    } else if (iScore >= iBeta) {
        Trace("%2u+ %5s  %-9s  %-11llu  %s ++\n", uDepth, szScore, szTime, u64Nodes, ctx->szLastPV);
    } else {
        Trace("%2u  %5s  %-9s  %-11llu  %s\n", uDepth, szScore, szTime, u64Nodes, ctx->szLastPV);
    }
}
