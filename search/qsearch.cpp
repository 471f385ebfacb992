// The quiescence searches.
#include "search/qsearch.h"

#include "eval/eval.h"
#include "position/data.h"
#include "position/escape.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/see.h"
#include "search/context.h"
#include "search/dynamic.h"
#include "search/hash.h"
#include "search/poshash.h"
#include "search/recogn.h"
#include "search/root.h"
#include "search/search.h"
#include "system/lock.h"

// The gain threshold is alpha less the static score, the positional estimate and this margin.
static constexpr int32_t GAIN_MARGIN = 25;
// Recaptures of equal value get this much benefit of the doubt.
static constexpr int32_t RECAPTURE_BONUS = 200;
// Checks that are not gainful captures are tried only while the threshold is below these.
static constexpr int32_t CHECKING_CAPTURE_MAX_GAIN = 499;
static constexpr int32_t QUIET_CHECK_MAX_GAIN = 299;
// Checks are generated only for a side with more than a minor piece besides its king.
static constexpr uint32_t CHECKING_MATERIAL = 33067;
// The in-check extension: only for a weak king while alpha is modest.
static constexpr uint32_t WEAK_KING_DEFECTS = 1;
static constexpr int32_t CHECK_EXTENSION_MAX_ALPHA = 499;
static constexpr uint32_t SINGLE_EVASION_CHECK_PLIES = 2;
static constexpr uint32_t FEW_EVASIONS_CHECK_PLIES = 1;
static constexpr uint32_t FEW_EVASIONS = 2;
// The in-danger node's answer when it finds nothing: the rough score less a queen.
static constexpr int32_t NOTHING_FOUND_PENALTY = 975;
// Depth of the exact scores that the quiescence nodes store.
static constexpr uint32_t QSEARCH_STORE_DEPTH = 0;
// Check generation depths of the in-danger and in-check nodes, as fractions of the iteration depth.
static constexpr uint32_t DANGER_CHECKS_DIVISOR = 3;
static constexpr uint32_t CHECK_EXTENSION_DIVISOR = 2;

// Ordering scores above this carry an expected gain in their low 24 bits.
static constexpr int32_t GAINFUL_SORT_THRESHOLD = 0x3FFFFFFF;
static constexpr uint32_t SORT_GAIN_MASK = 0xFFFFFF;
static constexpr uint32_t KING_MOVE_BITS = 0x00FF0000;

// Generation mode by whether checks are wanted.
static constexpr uint32_t WHAT_TO_GEN[2] = {GENERATE_CAPTURES, GENERATE_CAPTURES_AND_CHECKS};

// The material value of a piece code (0 for none).
static int32_t PieceValue(PIECE p) { return static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValue); }

// The move that led to the node, or none at the root.
static MOVE LastMove(const SEARCHER_THREAD_CONTEXT *ctx) {
    return (ctx->uPly > 0) ? ctx->rgPlyInfo[ctx->uPly - 1].mv : NULLMOVE;
}

// Zero near alpha; never from a mate score, where no capture could help.
int32_t QsearchGainThreshold(const SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iStatic) {
    if (iAlpha >= MIN_MATE_SCORE) return 0;
    const int32_t g = iAlpha - static_cast<int32_t>(ctx->uPositional) - iStatic - GAIN_MARGIN;
    return (g > 0) ? g : 0;
}

// The verdict on a gainful capture or queen promotion (expected gain g).
static bool GainfulMoveQualifies(const SEARCHER_THREAD_CONTEXT *ctx, MOVE mv, int32_t g, int32_t iGain) {
    const POSITION *pos = &ctx->sPosition;
    if (mv.pCaptured == 0) return g > iGain;
    const uint32_t uVictim = PIECE_COLOR(mv.pCaptured);
    // Taking the last pawn or the last piece, and a pawn reaching its seventh, are always worth a look.
    if (IS_PAWN(mv.pCaptured) && pos->uPawnCount[uVictim] == 1) return true;
    if (!IS_PAWN(mv.pCaptured) && pos->uPieceCount[uVictim][0] == 2) return true;
    const COOR cTo = mv.cTo;
    if (IS_PAWN(mv.pMoved) && RANK_OF(cTo) == ((PIECE_COLOR(mv.pMoved) == WHITE) ? 7u : 2u)) return true;
    const int32_t iVictim = PieceValue(mv.pCaptured);
    if (iVictim > g) g = iVictim;
    if (iVictim == PieceValue(LastMove(ctx).pCaptured)) return g + RECAPTURE_BONUS > iGain;
    return g > iGain;
}

FLAG QsearchMoveIsWorthSearching(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv, int32_t iSortValue, int32_t iGain,
                                 FLAG fChecksCount) {
    if (!IS_CAPTURE_OR_PROMOTION(mv)) {
        // A quiet check: cheap enough near alpha, else only when it loses nothing.
        if (iGain <= QUIET_CHECK_MAX_GAIN) return TRUE;
        return (SEE(&ctx->sPosition, mv) >= 0) ? TRUE : FALSE;
    }
    if (mv.pPromoted != 0) {
        const PIECE t = PIECE_TYPE(mv.pPromoted);
        if (t == ROOK || t == BISHOP) return FALSE;
        if (t == KNIGHT && !IS_CHECKING_MOVE(mv)) return FALSE;
    }
    if (iSortValue > GAINFUL_SORT_THRESHOLD) {
        const int32_t g = static_cast<int32_t>(static_cast<uint32_t>(iSortValue) & SORT_GAIN_MASK);
        if (GainfulMoveQualifies(ctx, mv, g, iGain)) return TRUE;
    }
    return (IS_CHECKING_MOVE(mv) && iGain <= CHECKING_CAPTURE_MAX_GAIN && fChecksCount) ? TRUE : FALSE;
}

// Searches the child after mv one quiescence move deeper; the move is made and taken back here.
static int32_t SearchQuiescenceChild(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv, int32_t iAlpha, int32_t iBeta,
                                     uint32_t uExtraCheckPlies) {
    SEARCH_STATE *pState = &ctx->sSearchState;
    pState->uQsearchDepth++;
    pState->uQsearchCheckDepth += uExtraCheckPlies;
    const int32_t v = -QSearch(ctx, -iBeta, -iAlpha);
    pState->uQsearchCheckDepth -= uExtraCheckPlies;
    pState->uQsearchDepth--;
    UnmakeMove(ctx, mv);
    return v;
}

// A move that beat beta ends the node; counted as the root search and the node search count them.
static void CountCutoff(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uMade) {
    ctx->sCounters.u64BetaCutoffs++;
    if (uMade == 1) ctx->sCounters.u64BetaCutoffsOnFirstMove++;
}

// The move taken from list entry u, tagged as checking when it checks and the generator did not say.
static MOVE TaggedMove(SEARCHER_THREAD_CONTEXT *ctx, uint32_t u, FLAG fGenChecks) {
    MOVE mv = ctx->sMoveStack.rgEntry[u].mvEntry;
    if (!fGenChecks) mv.bvFlags = mv.bvFlags | WouldGiveCheck(ctx, mv);
    return mv;
}

// Everything after the entry steps, the recognizers and the special nodes.
static int32_t StandPatNode(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta) {
    POSITION *pos = &ctx->sPosition;
    SEARCH_STATE *pState = &ctx->sSearchState;
    const uint32_t uPly = ctx->uPly;
    const uint32_t uSide = pos->uToMove;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[uPly];

    // Step 6. Stand pat.
    const int32_t e = Eval(ctx, iAlpha, iBeta);
    int32_t iBest = e;
    if (e > iAlpha) {
        if (e >= iBeta) return e;
        iAlpha = e;
    }
    // Step 7. The gain a capture must promise.
    pState->fStoodPat[uSide] = TRUE;
    int32_t iGain = QsearchGainThreshold(ctx, iAlpha, e);

    // Steps 8 and 9. Captures, and checks near the horizon for a side with pieces to check with.
    const FLAG fGenChecks = (pState->uQsearchDepth < pState->uQsearchCheckDepth && !pState->fStoodPat[FLIP(uSide)] &&
                             pos->uPieceMaterial[uSide] > CHECKING_MATERIAL)
                                ? TRUE
                                : FALSE;
    GenerateMoves(ctx, NULLMOVE, WHAT_TO_GEN[fGenChecks]);

    // Step 10. The moves, best first, until the ordering scores say nothing is left to gain.
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    uint32_t uMade = 0;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        if (!PickGainful(ctx, u)) break;
        const MOVE_STACK_ENTRY *pEntry = &pStack->rgEntry[u];
        if (!QsearchMoveIsWorthSearching(ctx, pEntry->mvEntry, pEntry->iSortValue, iGain, fGenChecks)) continue;
        const MOVE mv = TaggedMove(ctx, u, fGenChecks);
        if (!MakeMove(ctx, mv)) continue;
        PrefetchChildCaches(ctx);
        uMade++;
        const int32_t v = SearchQuiescenceChild(ctx, mv, iAlpha, iBeta, 0);
        // A stopped child's value means nothing: it is neither kept nor stored.
        if (SearchMustStop(ctx)) break;
        if (v <= iBest) continue;
        iBest = v;
        pRecord->mvBest = mv;
        if (v <= iAlpha) continue;
        if (v >= iBeta) {
            CountCutoff(ctx, uMade);
            break;
        }
        UpdatePV(ctx, mv);
        StoreExactScore(mv, pos, v, QSEARCH_STORE_DEPTH, FALSE);
        iAlpha = v;
        iGain = QsearchGainThreshold(ctx, iAlpha, e);
    }
    return iBest;
}

// Steps 2 to 11 of a quiescence node; the caller restores the stand-pat mark.
static int32_t QSearchNode(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta) {
    // Step 2. Node count, input, stops, limits, draws and mate distance.
    int32_t iScore;
    if (CommonSearchInit(ctx, &iAlpha, &iBeta, &iScore)) return iScore;

    // Step 3. Recognized endgames, without tablebases.
    int32_t r;
    if (RecognizedCutoff(ctx, iAlpha, iBeta, FALSE, &r)) return r;

    // Steps 4 and 5. In check, or with a piece in trouble: no stand pat.
    if (ctx->rgPlyInfo[ctx->uPly].fInCheck) return QSearchFromCheckNoStandPat(ctx, iAlpha, iBeta);
    if (!SideCanStandPat(&ctx->sPosition, ctx->sPosition.uToMove)) return QSearchInDangerNoStandPat(ctx, iAlpha, iBeta);
    return StandPatNode(ctx, iAlpha, iBeta);
}

// A quiescence node: stand pat, then gainful captures and near the horizon checks.
int32_t QSearch(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta) {
    // Step 1. Count the node; the stand-pat mark of the side to move is put back on every return.
    ctx->sCounters.u64QNodes++;
    const uint32_t uSide = ctx->sPosition.uToMove;
    const FLAG fSaved = ctx->sSearchState.fStoodPat[uSide];
    ctx->rgPlyInfo[ctx->uPly].iExtension = 0;
    const int32_t v = QSearchNode(ctx, iAlpha, iBeta);
    // Step 11.
    ctx->sSearchState.fStoodPat[uSide] = fSaved;
    return v;
}

// A piece in trouble: standing pat would hide its loss.
int32_t QSearchInDangerNoStandPat(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta) {
    POSITION *pos = &ctx->sPosition;
    const uint32_t uPly = ctx->uPly;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[uPly];

    // Step 1. The rough score and a gain threshold that stays.
    const int32_t e = GetRoughEvalScore(ctx, iAlpha, iBeta, TRUE);
    const int32_t iGain = QsearchGainThreshold(ctx, iAlpha, e);
    // Steps 2 and 3.
    const FLAG fGenChecks =
        (ctx->sSearchState.uQsearchDepth < AtomicRead(&g_uIterateDepth) / DANGER_CHECKS_DIVISOR) ? TRUE : FALSE;
    GenerateMoves(ctx, NULLMOVE, WHAT_TO_GEN[fGenChecks]);

    // Step 4. Without a real score to beat every move is tried; otherwise the
    // filter decides. An alpha that is a mate score (the window's floor after
    // mate-distance pruning) is no real score: returning it unsearched would
    // claim a mate that nobody found.
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    const bool fSearchAll = iAlpha <= -MIN_MATE_SCORE;
    int32_t iBest = iAlpha;
    uint32_t uMade = 0;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        const MOVE_STACK_ENTRY *pEntry = &pStack->rgEntry[u];
        if (fSearchAll) {
            SelectBestNoHistory(ctx, u);
        } else {
            if (!PickGainful(ctx, u)) break;
            if (!QsearchMoveIsWorthSearching(ctx, pEntry->mvEntry, pEntry->iSortValue, iGain, TRUE)) continue;
        }
        const MOVE mv = TaggedMove(ctx, u, fGenChecks);
        if (!MakeMove(ctx, mv)) continue;
        PrefetchChildCaches(ctx);
        uMade++;
        const int32_t v = SearchQuiescenceChild(ctx, mv, iAlpha, iBeta, 0);
        if (SearchMustStop(ctx)) break;
        if (v <= iBest) continue;
        iBest = v;
        pRecord->mvBest = mv;
        if (v >= iBeta) {
            CountCutoff(ctx, uMade);
            break;
        }
        UpdatePV(ctx, mv);
        StoreExactScore(mv, pos, v, QSEARCH_STORE_DEPTH, FALSE);
        iAlpha = v;
    }
    // Step 5. Nothing to try at all: the rough score less a queen.
    return (fSearchAll && uMade == 0) ? e - NOTHING_FOUND_PENALTY : iBest;
}

// In check: every reply, and few replies against a weak king let the checks go on.
int32_t QSearchFromCheckNoStandPat(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta) {
    POSITION *pos = &ctx->sPosition;
    const uint32_t uPly = ctx->uPly;
    const uint32_t uSide = pos->uToMove;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[uPly];
    const SEARCH_STATE *pState = &ctx->sSearchState;
    const MOVE_STACK *pStack = &ctx->sMoveStack;

    // Steps 1 and 2. Mated unless an evasion says otherwise.
    int32_t iBest = static_cast<int32_t>(uPly) - INFINITE_SCORE;
    const uint32_t w = GenerateMoves(ctx, NULLMOVE, GENERATE_ESCAPES);
    const uint32_t n = pStack->uEnd[uPly] - pStack->uBegin[uPly];

    // Step 3. Few replies to check near the horizon against a weak king: the checker may go on checking.
    uint32_t x = 0;
    if (n > 0 && !pState->fStoodPat[uSide] &&
        pState->uQsearchDepth < AtomicRead(&g_uIterateDepth) / CHECK_EXTENSION_DIVISOR &&
        CountKingSafetyDefects(pos, uSide) > WEAK_KING_DEFECTS && iAlpha <= CHECK_EXTENSION_MAX_ALPHA) {
        const COOR cChecker = LastMove(ctx).cTo;
        const uint32_t uFirst = pStack->uBegin[uPly];
        if (n == 1) {
            x = (pStack->rgEntry[uFirst].mvEntry.cTo == cChecker) ? 0 : SINGLE_EVASION_CHECK_PLIES;
        } else if (n == FEW_EVASIONS || (w & KING_MOVE_BITS) == 0) {
            SelectBestNoHistory(ctx, uFirst);
            x = (pStack->rgEntry[uFirst].mvEntry.cTo == cChecker) ? 0 : FEW_EVASIONS_CHECK_PLIES;
        }
        if (x > 0) ctx->sCounters.uQsearchCheckExtensions++;
        pRecord->iExtension = static_cast<int32_t>(x);
    }

    // Step 4. Every evasion, best first.
    uint32_t uMade = 0;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        SelectBestNoHistory(ctx, u);
        const MOVE mv = TaggedMove(ctx, u, FALSE);
        if (!MakeMove(ctx, mv)) continue;
        PrefetchChildCaches(ctx);
        uMade++;
        const int32_t v = SearchQuiescenceChild(ctx, mv, iAlpha, iBeta, x);
        if (SearchMustStop(ctx)) return v;
        if (v <= iBest) continue;
        iBest = v;
        pRecord->mvBest = mv;
        if (v <= iAlpha) continue;
        if (v >= iBeta) {
            CountCutoff(ctx, uMade);
            return iBest;
        }
        UpdatePV(ctx, mv);
        StoreExactScore(mv, pos, v, QSEARCH_STORE_DEPTH, FALSE);
        iAlpha = v;
    }
    // Step 5.
    return iBest;
}
