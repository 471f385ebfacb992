// Extensions and reductions of the moves of the node search.
#include "search/searchsup.h"

#include "position/data.h"
#include "position/generate.h"
#include "search/context.h"
#include "search/dynamic.h"
#include "search/root.h"
#include "search/search.h"
#include "system/lock.h"

// The endgame and recapture extensions need the parent's estimate near the
// root score, the nearer the deeper the ply the move leads to (-1: never).
// clang-format off
static const int32_t EXTENSION_WINDOW[MAX_PLY_PER_SEARCH] = {
    -1, -1, 500, 500, 425, 425, 350, 350, 275, 275, 200, 200,
    150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150,
    150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150,
    150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150,
    150, 150, 150, 150,
};
// clang-format on

// The endgame extension looks twice as far from the root score as the recapture extension.
static constexpr int32_t ENDGAME_WINDOW_FACTOR = 2;
// A capture answering check is extended when the estimate is this far below alpha and the gain lifts it above.
static constexpr int32_t ANSWERING_CHECK_DEFICIT = 150;
// The recapture extension is kept for the last plies before the horizon.
static constexpr uint32_t RECAPTURE_MAX_DEPTH = 192;
// Beyond this king distance a pawn on its seventh rank is not escorted.
static constexpr uint32_t ESCORT_DISTANCE = 2;
// Two kings and nothing else: the non-pawn pieces of a pawn ending.
static constexpr uint32_t KINGS_ONLY = 2;

// History reduction: only at two plies or more, from the sixth legal move, for moves that rarely fail high.
static constexpr uint32_t REDUCTION_MIN_DEPTH = 128;
static constexpr uint32_t REDUCTION_MIN_LEGAL = 5;
static constexpr uint32_t REDUCTION_MAX_FAIL_HIGH_PERCENT = 10;
// The killers of the ply two up are compared as well.
static constexpr uint32_t KILLER_PLY_STEP = 2;

// Ordering scores above this carry an expected gain in their low 24 bits.
static constexpr int32_t GAINFUL_SORT_THRESHOLD = 0x3FFFFFFF;
static constexpr uint32_t SORT_GAIN_MASK = 0xFFFFFF;

// The material value of a piece code (0 for none).
static int32_t PieceValue(PIECE p) { return static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValue); }

// The rank a pawn of uColor stands on just before promoting.
static bool IsOnSeventhRank(COOR c, uint32_t uColor) { return RANK_OF(c) == ((uColor == WHITE) ? 7u : 2u); }

// Captures something other than a pawn.
static bool CapturesPiece(MOVE mv) { return mv.pCaptured != 0 && !IS_PAWN(mv.pCaptured); }

// The gain generation put into the sort value, or the captured and promoted values of the hash move.
int32_t ComputeMoveScore(const SEARCHER_THREAD_CONTEXT *ctx, MOVE mv, int32_t iIndex) {
    if (iIndex < 0) return PieceValue(mv.pCaptured) + PieceValue(mv.pPromoted);
    const int32_t s = ctx->sMoveStack.rgEntry[iIndex].iSortValue;
    if (s > GAINFUL_SORT_THRESHOLD) return static_cast<int32_t>(static_cast<uint32_t>(s) & SORT_GAIN_MASK);
    return (s < 0) ? s : 0;
}

// The move's own extension, before the cap; returns at the first kind that decides it.
static int32_t MoveExtension(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iIndex, int32_t iEval,
                             uint32_t uDepth, MOVE M, MOVE P) {
    const POSITION *pos = &ctx->sPosition;
    const uint32_t uPly = ctx->uPly;
    const uint32_t uMover = PIECE_COLOR(M.pMoved);
    COUNTERS *pCounters = &ctx->sCounters;
    int32_t x = 0;

    // Step 1. Check: a full ply, or a little for a side with no more than a minor piece.
    if (IS_CHECKING_MOVE(M)) {
        pCounters->uCheckExtensions++;
        if (pos->uPieceMaterial[uMover] > WEAK_CHECKER_MATERIAL) return CHECK_EXTENSION;
        x += WEAK_CHECK_EXTENSION;
    }
    // Step 2. A pawn on its seventh rank, more when its king is near.
    if (IS_PAWN(M.pMoved) && IsOnSeventhRank(M.cTo, uMover)) {
        pCounters->uPawnPushExtensions++;
        const COOR cKing = pos->cPieceList[uMover][0];
        const bool fEscorted =
            g_pDistance[static_cast<int32_t>(cKing) - static_cast<int32_t>(M.cTo)] <= ESCORT_DISTANCE;
        return x + (fEscorted ? ESCORTED_PAWN_TO_SEVENTH_EXTENSION : PAWN_TO_SEVENTH_EXTENSION);
    }
    // Step 3. A capture that answers a check and turns a lost estimate round.
    const int32_t iGain = ComputeMoveScore(ctx, M, iIndex);
    if (IS_CHECKING_MOVE(P) && M.pCaptured != 0 && iEval + ANSWERING_CHECK_DEFICIT < iAlpha && iEval + iGain > iAlpha) {
        pCounters->uSingularExtensions++;
        return x + CAPTURE_ANSWERING_CHECK_EXTENSION;
    }
    // Step 4. Near the root score: the step into a pawn ending, and recaptures.
    const int32_t w = (uPly < MAX_PLY_PER_SEARCH) ? EXTENSION_WINDOW[uPly] : -1;
    const int32_t r = static_cast<int32_t>(AtomicRead(reinterpret_cast<const uint32_t *>(&g_iRootScore[uMover])));
    if (iEval < r - ENDGAME_WINDOW_FACTOR * w || iEval > r + ENDGAME_WINDOW_FACTOR * w) return x;
    const uint32_t uPiecesNow = pos->uPieceCount[WHITE][0] + pos->uPieceCount[BLACK][0];
    if (ctx->rgPlyInfo[1].uTotalPieceCount > KINGS_ONLY && uPiecesNow == KINGS_ONLY &&
        (CapturesPiece(M) || CapturesPiece(P))) {
        pCounters->uEndgameExtensions++;
        return x + ENDGAME_EXTENSION;
    }
    if (iEval >= r - w && iEval <= r + w && uDepth <= RECAPTURE_MAX_DEPTH && CapturesPiece(M) &&
        (PieceValue(M.pCaptured) == PieceValue(P.pCaptured) || (P.pPromoted != 0 && M.cTo == P.cTo)) && iGain >= 0) {
        pCounters->uRecaptureExtensions++;
        x += RECAPTURE_EXTENSION;
    }
    return x;
}

void ComputeMoveExtension(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t, int32_t iIndex, int32_t iEval,
                          uint32_t uDepth, int32_t *piExtension) {
    const uint32_t uPly = ctx->uPly;
    const MOVE M = ctx->rgPlyInfo[uPly - 1].mv;
    const MOVE P = (uPly >= 2) ? ctx->rgPlyInfo[uPly - 2].mv : NULLMOVE;
    int32_t x = *piExtension + MoveExtension(ctx, iAlpha, iIndex, iEval, uDepth, M, P);

    // Step 5. At most a ply, less the reduction of the ply the move was made from.
    if (x > MAX_MOVE_EXTENSION) x = MAX_MOVE_EXTENSION;
    x -= static_cast<int32_t>(AtomicRead(&g_uExtensionReduction[uPly - 1]));
    if (x < 0) x = 0;
    *piExtension = x;
    ctx->rgPlyInfo[uPly - 1].iExtension = x;
}

// TRUE when mv is one of the two killers of the ply.
static bool IsKillerOf(const SEARCHER_THREAD_CONTEXT *ctx, uint32_t uPly, MOVE mv) {
    return IS_SAME_MOVE(mv, ctx->mvKiller[uPly][0]) || IS_SAME_MOVE(mv, ctx->mvKiller[uPly][1]);
}

FLAG WeShouldDoHistoryPruning(int32_t iAlpha, int32_t iBeta, SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth,
                              uint32_t uLegal, MOVE mv, int32_t iExtension) {
    if (uDepth < REDUCTION_MIN_DEPTH || iBeta != iAlpha + 1 || uLegal <= REDUCTION_MIN_LEGAL || iExtension != 0) {
        return FALSE;
    }
    if (IS_ESCAPING_CHECK(mv) || IS_CHECKING_MOVE(mv) || IS_CAPTURE_OR_PROMOTION(mv)) return FALSE;
    // The node's ply: the move has already been made.
    const uint32_t q = ctx->uPly - 1;
    if (IsKillerOf(ctx, q, mv)) return FALSE;
    if (q >= KILLER_PLY_STEP && IsKillerOf(ctx, q - KILLER_PLY_STEP, mv)) return FALSE;
    return (GetMoveFailHighPercentage(mv) <= REDUCTION_MAX_FAIL_HIGH_PERCENT) ? TRUE : FALSE;
}
