// The full-width node search.
#include "search/search.h"

#include "eval/eval.h"
#include "position/data.h"
#include "position/escape.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/generate.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/san.h"
#include "search/context.h"
#include "search/draw.h"
#include "search/dynamic.h"
#include "search/hash.h"
#include "search/poshash.h"
#include "search/qsearch.h"
#include "search/recogn.h"
#include "search/root.h"
#include "search/searchsup.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"
#if QUORVEL_MP
#include "parallel/split.h"
#endif

// Null move: the reductions, and when there is depth and material to spare for the larger one.
static constexpr uint32_t NULL_R_SMALL = 128;
static constexpr uint32_t NULL_R_LARGE = 192;
static constexpr uint32_t NULL_R_LARGE_DEPTH = 512;
static constexpr uint32_t NULL_R_LARGE_DEPTH_WITH_MATERIAL = 384;
// A side needs more non-pawn pieces than this (its king included) to pass, and
// a null-move cutoff of a side with no more than NULL_VERIFY_PIECES is verified.
static constexpr uint32_t NULL_MIN_PIECES = 2;
static constexpr uint32_t NULL_VERIFY_PIECES = 3;
// Below this null depth the null move is skipped when the estimate is hopelessly below alpha.
static constexpr uint32_t NULL_SKIP_MAX_DEPTH = 384;
// By null depth in plies: how far below alpha the estimate may be before passing is pointless.
static const int32_t DIST_ALPHA_SKIP_NULL[] = {700, 950, 1110, 1150, 1190, 1230, 1270};
// With material in trouble after passing, half that distance is enough.
static constexpr int32_t NULL_TROUBLE_MARGIN_DIVISOR = 2;
// Botvinnik-Markoff extension by the type of the piece the null move's refutation takes.
static const int32_t BM_EXTENSION_BY_PIECE[] = {-1, -1, 16, 16, 32, 32, -1, 0};
// A mate threat is worth an extension unless the estimate is far below alpha.
static constexpr int32_t THREAT_EXTENSION = 48;
static constexpr int32_t THREAT_EXTENSION_MARGIN = 200;
static constexpr int32_t ZUGZWANG_EXTENSION = 64;

// Replies to check: one evasion, none by the king, or a double check.
static constexpr int32_t EVASION_EXTENSION_STEP = 16;
static constexpr int32_t SINGLE_EVASION_BONUS = 32;
static constexpr int32_t EVASION_EXTENSION_MARGIN = 300;
static constexpr uint32_t KING_MOVE_BITS = 0x00FF0000;

// Internal iterative deepening: only off the null window, above this depth, without a
// hash move and without a gainful capture to try first; each pass this much shallower.
static constexpr uint32_t IID_MIN_DEPTH = 255;
static constexpr uint32_t IID_DEPTH_STEP = 224;
static constexpr int32_t GAINFUL_SORT_THRESHOLD = 0x3FFFFFFF;
static constexpr int32_t IID_BEST_MARK = 0x40000000;
// Futility in hopeless positions near the horizon.
static constexpr int32_t FUTILITY_MARGIN = 500;
static constexpr uint32_t FUTILITY_MAX_DEPTH = 128;
static constexpr uint32_t FUTILITY_MIN_PLY = 1;
// The futility limit is this fraction of the distance to alpha.
static constexpr int32_t FUTILITY_LIMIT_DIVISOR = 2;

// Mate-distance bounds: the side to move can be mated here only when in check.
static constexpr int32_t MATED_NEXT_PLY_OFFSET = 2;
static constexpr int32_t MATE_BOUND_MARGIN = 1;
// The last ply a node may search from; deeper nodes end with beta.
static constexpr uint32_t LAST_SEARCH_PLY = 62;
static constexpr uint32_t KILLER_CLEAR_PLY_STEP = 2;

#if QUORVEL_MP
// The split permission of a node, by its remaining depth in whole plies less one.
static uint32_t SplitDepthIndex(uint32_t uDepth) {
    const uint32_t u = uDepth / ONE_PLY - 1;
    return (u < MAX_PLY_PER_SEARCH) ? u : MAX_PLY_PER_SEARCH - 1;
}
#endif

// The stages of the move loop.
enum MOVE_STAGE : uint32_t { STAGE_HASH_MOVE, STAGE_GENERATE, STAGE_PREPARE, STAGE_LIST };

// Only the outermost split counts: a cutoff there ends everything below it.
FLAG ThreadUnderTerminatingSplit([[maybe_unused]] const SEARCHER_THREAD_CONTEXT *ctx) {
#if QUORVEL_MP
    for (SPLIT_INFO *pSplit : ctx->pSplitInfo) {
        if (pSplit != nullptr) return AtomicRead(&pSplit->fTerminate) ? TRUE : FALSE;
    }
#endif
    return FALSE;
}

// The stop bit, and in the multiprocessor build a cutoff in the split above.
FLAG SearchMustStop([[maybe_unused]] const SEARCHER_THREAD_CONTEXT *ctx) {
    if (AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH) return TRUE;
#if QUORVEL_MP
    return ThreadUnderTerminatingSplit(ctx);
#else
    return FALSE;
#endif
}

// The ply's line becomes mv followed by the line of the ply below.
void UpdatePV(SEARCHER_THREAD_CONTEXT *ctx, MOVE mv) {
    const uint32_t uPly = ctx->uPly;
    if (uPly >= MAX_PLY_PER_SEARCH) return;
    MOVE *pPV = ctx->rgPlyInfo[uPly].PV;
    pPV[uPly] = mv;
    // The line below is copied up to its end, and never past the last ply.
    const MOVE *pChildPV = ctx->rgPlyInfo[uPly + 1].PV;
    for (uint32_t u = uPly + 1; u < MAX_PLY_PER_SEARCH; u++) {
        pPV[u] = pChildPV[u];
        if (pChildPV[u].uMove == NULLMOVE_WORD) break;
    }
}

// No score can beat a mate given at the next ply or be worse than a mate here.
FLAG MateDistancePruningCutoff(uint32_t uPly, FLAG fInCheck, int32_t *piScore, int32_t *piAlpha, int32_t *piBeta) {
    const int32_t p = static_cast<int32_t>(uPly);
    const int32_t iLowest = p - INFINITE_SCORE + (fInCheck ? 0 : MATED_NEXT_PLY_OFFSET);
    if (*piAlpha < iLowest) {
        *piAlpha = iLowest;
        if (iLowest >= *piBeta) {
            *piScore = iLowest;
            return TRUE;
        }
    }
    const int32_t iHighest = INFINITE_SCORE - MATE_BOUND_MARGIN - p;
    if (*piBeta > iHighest) {
        *piBeta = iHighest;
        if (*piAlpha >= iHighest) {
            *piScore = iHighest;
            return TRUE;
        }
    }
    return FALSE;
}

// The side to move at the node is in check: told by the move that led here
// (at the root, where there is none, the board is asked).
static FLAG NodeIsInCheck(const SEARCHER_THREAD_CONTEXT *ctx) {
    const uint32_t uPly = ctx->uPly;
    if (uPly == 0) return InCheck(&ctx->sPosition, ctx->sPosition.uToMove);
    return IS_CHECKING_MOVE(ctx->rgPlyInfo[uPly - 1].mv) ? TRUE : FALSE;
}

// A recognized endgame whose answer is exact or a bound outside the window
// ends the node: TRUE, with the score in *piScore.
FLAG RecognizedCutoff(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, FLAG fProbeEgtb, int32_t *piScore) {
    int32_t &r = *piScore;
    switch (RecognLookup(ctx, &r, fProbeEgtb)) {
    case RECOGN_EXACT:
    case RECOGN_EXACT_EGTB:
        if (iAlpha < r && r < iBeta) UpdatePV(ctx, RECOGNMOVE);
        return TRUE;
    case RECOGN_UPPER_BOUND:
        return (r <= iAlpha) ? TRUE : FALSE;
    case RECOGN_LOWER_BOUND:
        return (r >= iBeta) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

// The entry steps of every full-width and quiescence node.
FLAG CommonSearchInit(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piAlpha, int32_t *piBeta, int32_t *piScore) {
    const uint32_t uPly = ctx->uPly;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[uPly];

    // Step 1. Count the node; poll input and timers every few thousand nodes.
    ctx->sCounters.u64Nodes++;
    if ((static_cast<uint32_t>(ctx->sCounters.u64Nodes) & AtomicRead(&g_MoveTimer.uNodeCheckMask)) == 0) {
        CheckInputAndTimers(ctx);
    }
    // Step 2. Stopped: nothing below here means anything.
    if (SearchMustStop(ctx)) {
        pRecord->mvBest = NULLMOVE;
        *piScore = INVALID_SCORE;
        return TRUE;
    }
    // Step 3. The last ply and the deepest quiescence path end with beta; no
    // best move is left behind for a parent that looks at this ply.
    if (uPly > LAST_SEARCH_PLY || ctx->sSearchState.uQsearchDepth >= AtomicRead(&g_uHardExtendLimit)) {
        pRecord->mvBest = NULLMOVE;
        *piScore = *piBeta;
        return TRUE;
    }
    // Step 4. Killers two plies down belong to other lines.
    if (uPly + KILLER_CLEAR_PLY_STEP < MAX_PLY_PER_SEARCH) {
        ctx->mvKiller[uPly + KILLER_CLEAR_PLY_STEP][0] = NULLMOVE;
        ctx->mvKiller[uPly + KILLER_CLEAR_PLY_STEP][1] = NULLMOVE;
    }
    // Step 5. The node's record.
    pRecord->fInCheck = NodeIsInCheck(ctx);
    pRecord->PV[uPly] = NULLMOVE;
    pRecord->mvBest = NULLMOVE;
    pRecord->iExtension = 0;
    // Step 6. Draws.
    if (IsDraw(ctx)) {
        *piScore = 0;
        ctx->sCounters.u64DrawsDetected++;
        if (*piAlpha < 0 && 0 < *piBeta) UpdatePV(ctx, DRAWMOVE);
        return TRUE;
    }
    // Step 7. Mate distance.
    return MateDistancePruningCutoff(uPly, pRecord->fInCheck, piScore, piAlpha, piBeta);
}

// Three plies only with depth to spare, or with enough pieces on both sides.
uint32_t SelectNullmoveRFactor(const SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth) {
    if (uDepth > NULL_R_LARGE_DEPTH) return NULL_R_LARGE;
    const POSITION *pos = &ctx->sPosition;
    if (uDepth > NULL_R_LARGE_DEPTH_WITH_MATERIAL && pos->uPieceCount[BLACK][0] > NULL_MIN_PIECES &&
        pos->uPieceCount[WHITE][0] > NULL_MIN_PIECES) {
        return NULL_R_LARGE;
    }
    return NULL_R_SMALL;
}

// Subtracts, stopping at zero: depths are unsigned, extensions are not.
static uint32_t DepthAfter(uint32_t uDepth, int32_t iChange) {
    const int32_t d = static_cast<int32_t>(uDepth) + iChange;
    return (d > 0) ? static_cast<uint32_t>(d) : 0;
}

// The material value of a piece code (0 for none).
static int32_t PieceValue(PIECE p) { return static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValue); }

// The child's table slots start loading while its parent still works on the
// move; only a child searched a ply deep or more probes the main table. Kept
// inline: the compiler takes a function that only prefetches for one without
// effects and drops its calls.
[[gnu::always_inline]] static inline void PrefetchChild(const SEARCHER_THREAD_CONTEXT *ctx, uint32_t uChildDepth) {
    if (uChildDepth >= ONE_PLY) PrefetchHashBucket(&ctx->sPosition);
    PrefetchChildCaches(ctx);
}

// The list entry's move, tagged when it gives check.
static MOVE TaggedEntryMove(SEARCHER_THREAD_CONTEXT *ctx, uint32_t u) {
    MOVE mv = ctx->sMoveStack.rgEntry[u].mvEntry;
    mv.bvFlags = mv.bvFlags | WouldGiveCheck(ctx, mv);
    return mv;
}

// Shallower searches of every move give the list better sort values.
int32_t RescoreMovesViaSearch(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth, int32_t iAlpha, int32_t iBeta) {
    if (uDepth < IID_DEPTH_STEP) return -INFINITE_SCORE;
    const uint32_t d = uDepth - IID_DEPTH_STEP;
    // The passes run shallowest first.
    if (d >= IID_DEPTH_STEP) RescoreMovesViaSearch(ctx, d, iAlpha, iBeta);

    MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uPly = ctx->uPly;
    int32_t iBest = -INFINITE_SCORE;
    uint32_t uBest = pStack->uBegin[uPly];
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        SelectBestNoHistory(ctx, u);
        const MOVE mv = TaggedEntryMove(ctx, u);
        if (!MakeMove(ctx, mv)) continue;
        PrefetchChild(ctx, d);
        int32_t v;
        if (iBest == -INFINITE_SCORE) {
            v = -Search(ctx, -iBeta, -iAlpha, d);
        } else {
            v = -Search(ctx, -iAlpha - 1, -iAlpha, d);
            if (v > iAlpha && !SearchMustStop(ctx)) v = -Search(ctx, -iBeta, -iAlpha, d);
        }
        UnmakeMove(ctx, mv);
        if (SearchMustStop(ctx)) return iBest;
        pStack->rgEntry[u].iSortValue = v;
        if (v > iBest) {
            iBest = v;
            uBest = u;
            if (v >= iBeta) {
                for (uint32_t w = u + 1; w < pStack->uEnd[uPly]; w++) pStack->rgEntry[w].iSortValue = -INFINITE_SCORE;
                break;
            }
        }
    }
    pStack->rgEntry[uBest].iSortValue |= IID_BEST_MARK;
    return iBest;
}

// A move word from the table may come from another position with the same
// signature: it is tried only when it fits this board (in check, only a move
// generated as a reply to check, which the move maker tests in full).
static bool HashMoveFitsPosition(const POSITION *pos, MOVE mv, FLAG fInCheck) {
    if (fInCheck && !IS_ESCAPING_CHECK(mv)) return false;
    if (!SanityCheckMove(pos, mv) || pos->rgSquare[mv.cFrom].pPiece != mv.pMoved) return false;
    if (!IS_CASTLE(mv)) return true;
    const bool fWhite = PIECE_COLOR(mv.pMoved) == WHITE;
    const bool fShort = FILE_OF(mv.cTo) == FILE_OF(G1);
    const uint32_t uRight = fWhite ? (fShort ? CASTLE_WHITE_SHORT : CASTLE_WHITE_LONG)
                                   : (fShort ? CASTLE_BLACK_SHORT : CASTLE_BLACK_LONG);
    if (mv.cFrom != (fWhite ? E1 : E8) || mv.pCaptured != 0 || (pos->bvCastleRights & uRight) == 0) return false;
    const COOR cRook = fWhite ? (fShort ? H1 : A1) : (fShort ? H8 : A8);
    if (pos->rgSquare[cRook].pPiece != RELATIVE_PIECE(ROOK, PIECE_COLOR(mv.pMoved))) return false;
    const int32_t iStep = fShort ? 1 : -1;
    for (int32_t c = static_cast<int32_t>(mv.cFrom) + iStep; c != static_cast<int32_t>(cRook); c += iStep) {
        if (IS_OCCUPIED(pos->rgSquare[c].pPiece)) return false;
    }
    return true;
}

// Whether a table cutoff is taken when the stored move leads to a draw: then
// only a bound that a draw score would satisfy as well still holds.
static bool HashCutoffHolds(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uType, MOVE mvHash, int32_t h, int32_t iAlpha,
                            int32_t iBeta) {
    if (mvHash.uMove == NULLMOVE_WORD) {
        return uType == HASH_UPPER_BOUND || !ctx->sSearchState.fAfterNullmove;
    }
    FLAG fDraw = FALSE;
    if (MakeMove(ctx, mvHash)) {
        fDraw = IsDraw(ctx);
        UnmakeMove(ctx, mvHash);
    }
    if (!fDraw || h == 0) return true;
    if (uType == HASH_LOWER_BOUND) return h >= iBeta && iBeta <= 0;
    if (uType == HASH_UPPER_BOUND) return h <= iAlpha && iAlpha >= 0;
    return false;
}

// What the null move found: a cutoff score, or what the node learns for its moves.
struct NULL_MOVE_RESULT {
    bool fReturn;
    int32_t iScore;
};

// Step 8: passes the move to the opponent; a reply that still fails to reach
// beta tells of threats (mate, the piece that just moved, a piece en prise).
static NULL_MOVE_RESULT TryNullMove(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, uint32_t uDepth,
                                    uint32_t uNullDepth, int32_t iEval, MOVE mvHash, FLAG *pfThreat,
                                    int32_t *piExtension) {
    POSITION *pos = &ctx->sPosition;
    SEARCH_STATE *pState = &ctx->sSearchState;
    const uint32_t uPly = ctx->uPly;
    const uint32_t uSide = pos->uToMove;

    // Step 8.1.
    if (!MakeMove(ctx, NULLMOVE)) return {false, 0};
    PrefetchChild(ctx, uNullDepth);
    ctx->sCounters.u64NullmovesTried++;
    pState->fAfterNullmove = TRUE;
    int32_t n = -Search(ctx, -iBeta, 1 - iBeta, uNullDepth);
    pState->fAfterNullmove = FALSE;

    // Step 8.2.
    if (SearchMustStop(ctx)) {
        UnmakeMove(ctx, NULLMOVE);
        return {true, n};
    }
    // Step 8.3. Passing still beats beta; with little material it is checked for zugzwang.
    if (n >= iBeta) {
        UnmakeMove(ctx, NULLMOVE);
        if (pos->uPieceCount[uSide][0] <= NULL_VERIFY_PIECES && pState->fVerifyNullmove) {
            pState->fVerifyNullmove = FALSE;
            const int32_t v = Search(ctx, iBeta, iBeta + 1, DepthAfter(uNullDepth, -ONE_PLY_SIGNED));
            pState->fVerifyNullmove = TRUE;
            if (v < iBeta) {
                *piExtension += ZUGZWANG_EXTENSION;
                ctx->sCounters.uZugzwangExtensions++;
                return {false, 0};
            }
        }
        ctx->sCounters.u64NullmoveCutoffs++;
        if (n > MIN_MATE_SCORE) n = MIN_MATE_SCORE;
        StoreLowerBound(mvHash, pos, n, uDepth, FALSE);
        return {true, n};
    }
    // Step 8.4. The opponent's best reply, with the null move still made.
    const MOVE H = ctx->rgPlyInfo[uPly + 1].mvBest;
    const MOVE mvLast = (uPly > 0) ? ctx->rgPlyInfo[uPly - 1].mv : NULLMOVE;
    if (H.pCaptured != 0 && !IS_PAWN(H.pCaptured)) {
        StoreEnprisePiece(pos, H.cTo);
        if (uPly > 0) {
            const MOVE mvEarlier = ctx->mvNullmoveRefutation[uPly - 1];
            if (mvEarlier.pMoved == H.pMoved && mvEarlier.pCaptured == H.pCaptured && mvEarlier.cTo != H.cTo) {
                *piExtension += BM_EXTENSION_BY_PIECE[PIECE_TYPE(H.pCaptured)];
                ctx->sCounters.uBotvinnikMarkoffExtensions++;
            }
        }
        ctx->mvNullmoveRefutation[uPly + 1] = H;
    }
    // The piece that just moved threatens something while that move is searched
    // reduced: fail high above so the move is searched again at full depth.
    if (H.uMove != NULLMOVE_WORD && uPly > 0 && H.cFrom == mvLast.cTo && ctx->rgPlyInfo[uPly - 1].iExtension < 0) {
        UnmakeMove(ctx, NULLMOVE);
        return {true, iAlpha - 1};
    }
    if (n <= -MIN_MATE_SCORE) {
        // Passing gets mated: the mating reply becomes a killer one ply down.
        if (H.uMove != NULLMOVE_WORD && !IS_CAPTURE_OR_PROMOTION(H)) UpdateDynamicMoveOrdering(ctx, uDepth, H, n, 0);
        if (iEval + THREAT_EXTENSION_MARGIN > iAlpha) {
            *piExtension += THREAT_EXTENSION;
            *pfThreat = TRUE;
            ctx->sCounters.uThreatExtensions++;
        }
    }
    UnmakeMove(ctx, NULLMOVE);
    return {false, 0};
}

// Step 8's conditions: someone to pass with, no check, no hint against it,
// and an estimate not so far below alpha that passing cannot help.
static bool NullMoveIsWorthTrying(const SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta,
                                  uint32_t uNullDepth, int32_t iEval, FLAG fAvoidNull) {
    const POSITION *pos = &ctx->sPosition;
    const uint32_t uSide = pos->uToMove;
    if (ctx->sSearchState.fAfterNullmove || pos->uPieceCount[uSide][0] <= NULL_MIN_PIECES) return false;
    if (ctx->rgPlyInfo[ctx->uPly].fInCheck || fAvoidNull || iBeta == INFINITE_SCORE) return false;
    if (uNullDepth <= NULL_SKIP_MAX_DEPTH) {
        const int32_t m = DIST_ALPHA_SKIP_NULL[uNullDepth / ONE_PLY];
        if (iEval + m <= iAlpha) return false;
        if (iEval + m / NULL_TROUBLE_MARGIN_DIVISOR <= iAlpha && ValueOfMaterialInTroubleAfterNull(pos, uSide) != 0) {
            return false;
        }
    }
    return true;
}

// The extensions of a node in check, found from the evasion word before the
// first list move: iMove for that move alone, iBase for every later one too.
static void ExtendEvasions(SEARCHER_THREAD_CONTEXT *ctx, uint32_t w, int32_t iAlpha, int32_t iEval, int32_t *piBase,
                           int32_t *piMove) {
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uFirst = pStack->uBegin[ctx->uPly];
    COUNTERS *pCounters = &ctx->sCounters;
    if (w & EVASION_SINGLE_REPLY) {
        *piMove += EVASION_EXTENSION_STEP;
        if (iEval + PieceValue(pStack->rgEntry[uFirst].mvEntry.pCaptured) > iAlpha - EVASION_EXTENSION_MARGIN) {
            *piMove += SINGLE_EVASION_BONUS;
            pCounters->uOneReplyExtensions++;
        }
    } else if ((w & KING_MOVE_BITS) == 0) {
        SelectBestNoHistory(ctx, uFirst);
        int32_t x = EVASION_EXTENSION_STEP;
        if (iEval + PieceValue(pStack->rgEntry[uFirst].mvEntry.pCaptured) > iAlpha - EVASION_EXTENSION_MARGIN) {
            x += EVASION_EXTENSION_STEP;
        }
        *piBase += x;
        *piMove += x;
        pCounters->uNoKingMovesExtensions++;
    } else if ((w & EVASION_CHECKER_MASK) > 1) {
        int32_t x = EVASION_EXTENSION_STEP;
        if (iEval > iAlpha - EVASION_EXTENSION_MARGIN) x += EVASION_EXTENSION_STEP;
        *piBase += x;
        *piMove += x;
        pCounters->uMultiCheckExtensions++;
    }
}

// Principal-variation search of one full-width node, fail-soft.
int32_t Search(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, uint32_t uDepth) {
    POSITION *pos = &ctx->sPosition;
    SEARCH_STATE *pState = &ctx->sSearchState;
    MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uPly = ctx->uPly;
    const uint32_t uSide = pos->uToMove;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[uPly];

    // Step 1. Less than a ply left: the quiescence search takes over.
    if (uDepth < ONE_PLY) {
        pState->fStoodPat[BLACK] = FALSE;
        pState->fStoodPat[WHITE] = FALSE;
        pState->uQsearchDepth = 0;
        pState->uQsearchCheckDepth = 1;
        pRecord->fInQsearch = TRUE;
        return QSearch(ctx, iAlpha, iBeta);
    }

    // Step 2. The entry steps shared with the quiescence search.
    pRecord->fInQsearch = FALSE;
    int32_t iBest;
    if (CommonSearchInit(ctx, &iAlpha, &iBeta, &iBest)) return iBest;
    const int32_t iAlphaAtEntry = iAlpha;

    // Step 3. The depth a null move would be searched to.
    const uint32_t uNullDepth = DepthAfter(uDepth, -static_cast<int32_t>(SelectNullmoveRFactor(ctx, uDepth) + ONE_PLY));

    // Step 4. The table: a cutoff, or at least a move to try first. The lists
    // below this node start past a one-entry gap (step 6 keeps them there).
    pStack->uEnd[uPly] = pStack->uBegin[uPly] + 1;
    pStack->uBegin[uPly + 1] = pStack->uEnd[uPly];
    MOVE mvHash = NULLMOVE;
    FLAG fThreat = FALSE, fAvoidNull = FALSE;
    int32_t h = 0;
    const uint32_t uHashType =
        HashLookup(ctx, uDepth, uNullDepth, iAlpha, iBeta, &fThreat, &fAvoidNull, &mvHash, &h);
    if (mvHash.uMove != NULLMOVE_WORD && !HashMoveFitsPosition(pos, mvHash, pRecord->fInCheck)) mvHash = NULLMOVE;
    if (uHashType != 0 && HashCutoffHolds(ctx, uHashType, mvHash, h, iAlpha, iBeta)) {
        if (iAlpha < h && h < iBeta) UpdatePV(ctx, HASHMOVE);
        return h;
    }

    // Step 5. Recognized endgames; tablebases only in the first half of the iteration's plies.
    int32_t r;
    if (RecognizedCutoff(ctx, iAlpha, iBeta, (uPly <= AtomicRead(&g_uIterateDepth) / 2) ? TRUE : FALSE, &r)) return r;

    // Step 6. The node's estimate.
    pStack->uEnd[uPly] = pStack->uBegin[uPly] + 1;
    pStack->uBegin[uPly + 1] = pStack->uEnd[uPly];
    const int32_t iEval = GetRoughEvalScore(ctx, iAlpha, iBeta, FALSE);
    int32_t iExtension = 0;

    if (fThreat) {
        // Step 7. A mate threat known from the table: no null move.
        if (iEval + THREAT_EXTENSION_MARGIN > iAlpha) {
            iExtension += THREAT_EXTENSION;
            ctx->sCounters.uThreatExtensions++;
        }
    } else if (NullMoveIsWorthTrying(ctx, iAlpha, iBeta, uNullDepth, iEval, fAvoidNull)) {
        // Step 8. The null move.
        const NULL_MOVE_RESULT sNull =
            TryNullMove(ctx, iAlpha, iBeta, uDepth, uNullDepth, iEval, mvHash, &fThreat, &iExtension);
        if (sNull.fReturn) return sNull.iScore;
    }

    // Step 9.
    if (SearchMustStop(ctx)) return INVALID_SCORE;
    MOVE mvBest = NULLMOVE;
    iBest = -INFINITE_SCORE;
    pState->fAfterNullmove = FALSE;
    int32_t iBaseExtension = iExtension;
    int32_t iFutility = 0;
    uint32_t uStage = STAGE_HASH_MOVE;
    uint32_t uLegal = 0;
    uint32_t i = 0;
#if QUORVEL_MP
    bool fSplitRefused = false;
#endif

    // Step 10. The move loop: the hash move, then the generated list.
    for (;;) {
        int32_t iMoveExtension = iBaseExtension;
        MOVE mv = NULLMOVE;
        bool fHashMove = false;
        if (uStage == STAGE_HASH_MOVE) {
            uStage = STAGE_GENERATE;
            if (mvHash.uMove != NULLMOVE_WORD) {
                mv = mvHash;
                fHashMove = true;
            }
        }
        if (!fHashMove) {
            if (uStage == STAGE_GENERATE) {
                uStage = STAGE_PREPARE;
                i = pStack->uBegin[uPly];
                if (pRecord->fInCheck) {
                    const uint32_t w = GenerateMoves(ctx, mvHash, GENERATE_ESCAPES);
                    if (pStack->uEnd[uPly] > pStack->uBegin[uPly]) {
                        ExtendEvasions(ctx, w, iAlpha, iEval, &iBaseExtension, &iMoveExtension);
                    }
                } else {
                    GenerateMoves(ctx, mvHash, GENERATE_ALL_MOVES);
                }
            }
            if (uStage == STAGE_PREPARE) {
                uStage = STAGE_LIST;
                if (pStack->uEnd[uPly] > i) {
                    SelectBestNoHistory(ctx, i);
                    // Internal iterative deepening when there is nothing good to try first.
                    if (iBeta != iAlpha + 1 && mvHash.uMove == NULLMOVE_WORD &&
                        pStack->rgEntry[i].iSortValue <= GAINFUL_SORT_THRESHOLD && uDepth > IID_MIN_DEPTH) {
                        pState->fAfterNullmove = TRUE;
                        RescoreMovesViaSearch(ctx, uDepth, iAlpha, iBeta);
                        pState->fAfterNullmove = FALSE;
                        if (SearchMustStop(ctx)) return INVALID_SCORE;
                    }
                }
                // Futility: hopelessly behind near the horizon with material in trouble.
                if (iEval + FUTILITY_MARGIN <= iAlpha && uDepth <= FUTILITY_MAX_DEPTH && uPly > FUTILITY_MIN_PLY &&
                    ctx->rgPlyInfo[uPly - 2].iExtension <= 0 && iMoveExtension == 0 &&
                    ValueOfMaterialInTroubleDespiteMove(pos, uSide) != 0) {
                    iFutility = (iAlpha - iEval) / FUTILITY_LIMIT_DIVISOR;
                }
            }
            // Stage 3: the list, history-weighted near the root, in list order further down.
            if (i >= pStack->uEnd[uPly]) break;
            if (uLegal < g_uSearchSortLimits[uPly]) SelectBestWithHistory(ctx, i);
            mv = TaggedEntryMove(ctx, i);
            i++;
#if QUORVEL_MP
            if (uLegal >= 1 && !fSplitRefused && iFutility == 0 && AtomicRead(&g_uNumHelpersAvailable) != 0 &&
                AtomicRead(&g_fCanSplit[SplitDepthIndex(uDepth)])) {
                pStack->rgEntry[i - 1].bvEntryFlags &= ~ENTRY_FLAG_SEARCHED;
                const int32_t v =
                    StartParallelSearch(ctx, &iAlpha, iBeta, &iBest, &mvBest, i - 1, iBaseExtension, uDepth);
                if (v != INVALID_SCORE) {
                    pRecord->mvBest = mvBest;
                    if (SearchMustStop(ctx)) return iBest;
                    if (iBest >= iBeta) {
                        StoreLowerBound(mvBest, pos, iBest, uDepth, fThreat);
                        return iBest;
                    }
                    break;
                }
                if (SearchMustStop(ctx)) return INVALID_SCORE;
                // No record was free: this node searches its moves itself.
                fSplitRefused = true;
            }
#endif
        }

        // Step 11. Make the move and search it.
        if (!MakeMove(ctx, mv)) continue;
        PrefetchChild(ctx, uDepth - ONE_PLY);
        uLegal++;
        const int32_t iIndex = fHashMove ? -1 : static_cast<int32_t>(i - 1);
        // Step 11.1.
        ComputeMoveExtension(ctx, iAlpha, iBeta, iIndex, iEval, uDepth, &iMoveExtension);
        // Step 11.2.
        if (WeShouldDoHistoryPruning(iAlpha, iBeta, ctx, uDepth, uLegal, mv, iMoveExtension)) {
            iMoveExtension = HISTORY_REDUCTION;
            pRecord->iExtension = HISTORY_REDUCTION;
        }
        // Step 11.3. Futility: a move that cannot win back enough is not searched.
        if (!fHashMove && uLegal > 1 && iFutility != 0 &&
            static_cast<uint32_t>(ComputeMoveScore(ctx, mv, iIndex)) < static_cast<uint32_t>(iFutility) &&
            iMoveExtension <= 0 && !IS_ESCAPING_CHECK(mv)) {
            UnmakeMove(ctx, mv);
            continue;
        }
        // Steps 11.4 and 11.5. The first move with the full window, the others with a null window first.
        const uint32_t uChildDepth = DepthAfter(uDepth, iMoveExtension - ONE_PLY_SIGNED);
        int32_t v;
        if (iBest == -INFINITE_SCORE) {
            v = -Search(ctx, -iBeta, -iAlpha, uChildDepth);
        } else {
            v = -Search(ctx, -iAlpha - 1, -iAlpha, uChildDepth);
            // A stopped child's value means nothing: no re-search is made on it.
            if (iAlpha < v && v < iBeta && !SearchMustStop(ctx)) v = -Search(ctx, -iBeta, -iAlpha, uChildDepth);
        }
        // Step 11.6. A reduced move that fails high is searched again at full depth.
        if (iMoveExtension < 0 && v >= iBeta && !SearchMustStop(ctx)) {
            pRecord->iExtension = 0;
            v = -Search(ctx, -iBeta, -iAlpha, uChildDepth + ONE_PLY);
        }
        // Step 11.7.
        UnmakeMove(ctx, mv);
        if (SearchMustStop(ctx)) return v;
        // Step 11.8.
        if (v > iBest) {
            iBest = v;
            mvBest = mv;
            pRecord->mvBest = mv;
            if (v > iAlpha) {
                if (v >= iBeta) {
                    UpdateDynamicMoveOrdering(ctx, uDepth, mv, v, fHashMove ? 0 : i);
                    StoreLowerBound(mv, pos, v, uDepth, fThreat);
                    ctx->sCounters.u64BetaCutoffs++;
                    if (uLegal == 1) ctx->sCounters.u64BetaCutoffsOnFirstMove++;
                    return v;
                }
                UpdatePV(ctx, mv);
                iAlpha = v;
            }
        }
        // Step 12: the next move.
    }

    // Step 13. Mate, stalemate, or the result of the moves.
    if (uLegal == 0) {
        if (pRecord->fInCheck) return static_cast<int32_t>(uPly) - INFINITE_SCORE;
        if (iAlpha < 0 && 0 < iBeta) UpdatePV(ctx, DRAWMOVE);
        return 0;
    }
    if (iAlpha == iAlphaAtEntry) {
        StoreUpperBound(pos, iBest, uDepth, fThreat);
        return iBest;
    }
    if (!IS_CAPTURE_OR_PROMOTION(mvBest)) UpdateDynamicMoveOrdering(ctx, uDepth, mvBest, iBest, 0);
    StoreExactScore(mvBest, pos, iBest, uDepth, fThreat);
    return iBest;
}

// Prints a FEN line of the position, when it can be written.
static void TraceFen(const char *szLabel, const POSITION *pos) {
    char *szFen = PositionToFen(pos);
    if (szFen == nullptr) return;
    Trace("%s%s", szLabel, szFen);
    SystemFreeMemory(szFen);
}

// Replays the path from the official root and prints each ply's move and evaluations.
void DumpPlyInfoStack(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta) {
    static constexpr char DASHES[] = "----------------------------------------------------------------------------";
    auto *pScratch = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));
    InitializeSearcherContext(GetRootPosition(), pScratch);
    const SEARCH_STATE *pState = &ctx->sSearchState;
    Trace("Iterate Depth: %2u\tCurrent Ply: %2u\n", AtomicRead(&g_uIterateDepth), ctx->uPly);
    Trace("Qsearch Check: %2u\tCurrent Qdepth: %2u\n", pState->uQsearchCheckDepth, pState->uQsearchDepth);
    Trace("Current a..b: %d .. %d\n", iAlpha, iBeta);
    TraceFen("Root: ", &pScratch->sPosition);
    Trace("\n");
    Trace("move\t number\t exten\t   eval       b.keval      w.keval   Danger Squares\n%s\n", DASHES);

    const MOVE_STACK *pStack = &ctx->sMoveStack;
    bool fHorizonShown = false;
    const uint32_t uLast = (ctx->uPly < MAX_PLY_PER_SEARCH) ? ctx->uPly : MAX_PLY_PER_SEARCH;
    for (uint32_t q = 0; q < uLast; q++) {
        const PLY_INFO *pRecord = &ctx->rgPlyInfo[q];
        const MOVE mv = pRecord->mv;
        if (pRecord->fInQsearch && !fHorizonShown) {
            TraceFen("\nHorizon: ", &pScratch->sPosition);
            Trace("\n\n");
            fHorizonShown = true;
        }
        Trace("%02u.%-6s ", q, MoveToSan(mv, &pScratch->sPosition));
        uint32_t uPlace = 0;
        const uint32_t uEnd = (pStack->uEnd[q] < MOVE_STACK_ENTRIES) ? pStack->uEnd[q] : MOVE_STACK_ENTRIES;
        for (uint32_t u = pStack->uBegin[q]; u < uEnd; u++) {
            if (IS_SAME_MOVE(pStack->rgEntry[u].mvEntry, mv)) uPlace = u - pStack->uBegin[q] + 1;
        }
        Trace("%u/%u ", uPlace, (uEnd > pStack->uBegin[q]) ? uEnd - pStack->uBegin[q] : 0);
        if (pRecord->iExtension != 0) {
            Trace("%-3d\t", pRecord->iExtension);
        } else {
            Trace("   \t");
        }
        if (!MakeMove(pScratch, mv)) {
            Trace("Illegal move?!\n");
            break;
        }
        POSITION *pos = &pScratch->sPosition;
        const int32_t iEval = Eval(pScratch, -INFINITE_SCORE, INFINITE_SCORE);
        Trace("%5s (%+2d) | ", ScoreToString(iEval),
              pos->iMaterialBalance[pos->uToMove] / static_cast<int32_t>(VALUE_PAWN));
        Trace("%5s (%2u) | ", ScoreToString(pScratch->rgPlyInfo[q + 1].iKingScore[BLACK]), pos->uKingDefects[BLACK]);
        Trace("%5s (%2u)  \n", ScoreToString(pScratch->rgPlyInfo[q + 1].iKingScore[WHITE]), pos->uKingDefects[WHITE]);
    }
    TraceFen("Now: ", &ctx->sPosition);
    Trace("\n");
    SystemFreeMemory(pScratch);
}
