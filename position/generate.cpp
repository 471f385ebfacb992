// Pseudo-legal move generation: one generator per piece code appends the
// piece's moves to the current ply's list; GenerateMoves then scores the list
// for the move pickers and drops the hash move, which the search tries first.
#include "position/generate.h"

#include <cassert>

#include "position/data.h"
#include "position/escape.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/see.h"
#include "search/context.h"
#include "search/poshash.h"
#include "system/util.h"

const PIECE g_pPromotionTargets[4] = {BLACK_QUEEN, BLACK_ROOK, BLACK_BISHOP, BLACK_KNIGHT};

// The rows of a pawn's last move before promotion (rank 7 for white, rank 2 for black) and of its double step.
static constexpr uint32_t ROW_OF_RANK_7 = 1;
static constexpr uint32_t ROW_OF_RANK_2 = 6;

// The castling moves and the squares that must be empty for them.
static constexpr uint32_t WHITE_SHORT_CASTLE = 0x100D7674;
static constexpr uint32_t WHITE_LONG_CASTLE = 0x100D7274;
static constexpr uint32_t BLACK_SHORT_CASTLE = 0x100C0604;
static constexpr uint32_t BLACK_LONG_CASTLE = 0x100C0204;

// A context without killer tables reads these: no quiet move equals the null move.
static const MOVE NO_KILLERS[MAX_PLY_PER_SEARCH][2] = {};

// The generators append through a cursor into the current ply's list; the
// list's end is written back once the whole position is generated.
typedef MOVE_STACK_ENTRY *CURSOR;

static inline void AddMove(CURSOR &pEnd, uint32_t uWord) { (pEnd++)->mvEntry.uMove = uWord; }

// On the board, also for an index that walked off either end.
static inline bool OnBoard(int32_t c) { return (c & ~0x77) == 0; }

// The material value and the value in pawns of a piece code (0 for none).
static inline int32_t Value(PIECE p) { return static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValue); }
static inline int32_t Pawns(PIECE p) { return static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValueInPawns); }


// One step in each knight direction onto an empty square or a piece of the other colour (uEnemyBit).
static inline CURSOR GenerateKnight(CURSOR pEnd, const POSITION *pos, COOR cFrom, PIECE pKnight, uint32_t uEnemyBit) {
    const uint32_t uBase = MoveWord(cFrom, 0, pKnight, 0, 0, 0);
    for (const int32_t iStep : KNIGHT_STEPS) {
        const int32_t c = static_cast<int32_t>(cFrom) + iStep;
        if (!OnBoard(c)) continue;
        const PIECE p = pos->rgSquare[c].pPiece;
        if (IS_EMPTY(p) || (p & 1) == uEnemyBit) AddMove(pEnd, uBase | (c << 8) | (p << 20));
    }
    return pEnd;
}

// Every empty square along each ray, and the first piece met when it is an enemy.
template <size_t N>
static inline CURSOR GenerateSlider(CURSOR pEnd, const POSITION *pos, COOR cFrom, PIECE pSlider,
                                    const int32_t (&rgSteps)[N]) {
    const uint32_t uBase = MoveWord(cFrom, 0, pSlider, 0, 0, 0);
    const uint32_t uColor = PIECE_COLOR(pSlider);
    for (const int32_t iStep : rgSteps) {
        for (int32_t c = static_cast<int32_t>(cFrom) + iStep; OnBoard(c); c += iStep) {
            const PIECE p = pos->rgSquare[c].pPiece;
            if (IS_EMPTY(p)) {
                AddMove(pEnd, uBase | (c << 8));
                continue;
            }
            if (PIECE_COLOR(p) != uColor) AddMove(pEnd, uBase | (c << 8) | (p << 20));
            break;
        }
    }
    return pEnd;
}

// One step each way onto a square that is empty or holds a piece of the other colour (uEnemyBit).
static inline CURSOR GenerateKingSteps(CURSOR pEnd, const POSITION *pos, COOR cFrom, PIECE pKing, uint32_t uEnemyBit) {
    const uint32_t uBase = MoveWord(cFrom, 0, pKing, 0, 0, 0);
    for (const int32_t iStep : KING_STEPS) {
        const int32_t c = static_cast<int32_t>(cFrom) + iStep;
        if (!OnBoard(c)) continue;
        const PIECE p = pos->rgSquare[c].pPiece;
        if (IS_EMPTY(p) || (p & 1) == uEnemyBit) AddMove(pEnd, uBase | (c << 8) | (p << 20));
    }
    return pEnd;
}

// Castling is tested here only against the rights and empty squares; the move maker tests attacks.
static inline CURSOR GenerateBlackKing(CURSOR pEnd, const POSITION *pos, COOR cFrom) {
    pEnd = GenerateKingSteps(pEnd, pos, cFrom, BLACK_KING, 1);
    const SQUARE *b = pos->rgSquare;
    if ((pos->bvCastleRights & CASTLE_BLACK_SHORT) && IS_EMPTY(b[F8].pPiece) && IS_EMPTY(b[G8].pPiece)) {
        AddMove(pEnd, BLACK_SHORT_CASTLE);
    }
    if ((pos->bvCastleRights & CASTLE_BLACK_LONG) && IS_EMPTY(b[B8].pPiece) && IS_EMPTY(b[C8].pPiece) &&
        IS_EMPTY(b[D8].pPiece)) {
        AddMove(pEnd, BLACK_LONG_CASTLE);
    }
    return pEnd;
}

// The white king: steps onto empty or black squares, then castling.
static inline CURSOR GenerateWhiteKing(CURSOR pEnd, const POSITION *pos, COOR cFrom) {
    pEnd = GenerateKingSteps(pEnd, pos, cFrom, WHITE_KING, 0);
    const SQUARE *b = pos->rgSquare;
    if ((pos->bvCastleRights & CASTLE_WHITE_SHORT) && IS_EMPTY(b[F1].pPiece) && IS_EMPTY(b[G1].pPiece)) {
        AddMove(pEnd, WHITE_SHORT_CASTLE);
    }
    if ((pos->bvCastleRights & CASTLE_WHITE_LONG) && IS_EMPTY(b[B1].pPiece) && IS_EMPTY(b[C1].pPiece) &&
        IS_EMPTY(b[D1].pPiece)) {
        AddMove(pEnd, WHITE_LONG_CASTLE);
    }
    return pEnd;
}

// The four promotions of one pawn move: queen, rook, bishop, knight.
static inline void AddPromotions(CURSOR &pEnd, uint32_t uWord, uint32_t uColor) {
    for (PIECE pTarget : g_pPromotionTargets) AddMove(pEnd, uWord | ((pTarget | uColor) << 24));
}

// A pawn of uColor on cFrom: white moves toward rank 8 (-16), black toward rank 1 (+16).
template <uint32_t uColor> static inline CURSOR GeneratePawn(CURSOR pEnd, const POSITION *pos, COOR cFrom) {
    constexpr int32_t iForward = (uColor == WHITE) ? -16 : 16;
    constexpr uint32_t uPromotionRow = (uColor == WHITE) ? ROW_OF_RANK_7 : ROW_OF_RANK_2;
    constexpr uint32_t uDoubleStepRow = (uColor == WHITE) ? ROW_OF_RANK_2 : ROW_OF_RANK_7;
    const SQUARE *b = pos->rgSquare;
    const PIECE pPawn = RELATIVE_PIECE(PAWN, uColor);
    const uint32_t uBase = MoveWord(cFrom, 0, pPawn, 0, 0, 0);
    const int32_t iFrom = static_cast<int32_t>(cFrom);
    const int32_t iAhead = iFrom + iForward;
    // Capture targets in generation order: f - 15 then f - 17 for white, f + 15 then f + 17 for black.
    constexpr int32_t iFirstSide = (uColor == WHITE) ? 1 : -1;
    const int32_t rgCapture[2] = {iAhead + iFirstSide, iAhead - iFirstSide};
    if ((cFrom >> 4) == uPromotionRow) {
        const uint32_t uSpecial = uBase | (MOVE_FLAG_SPECIAL << 28);
        if (IS_EMPTY(b[iAhead].pPiece)) AddPromotions(pEnd, uSpecial | (iAhead << 8), uColor);
        for (int32_t c : rgCapture) {
            if (!OnBoard(c)) continue;
            const PIECE p = b[c].pPiece;
            if (IS_OCCUPIED(p) && PIECE_COLOR(p) != uColor) AddPromotions(pEnd, uSpecial | (c << 8) | (p << 20), uColor);
        }
        return pEnd;
    }
    if (IS_EMPTY(b[iAhead].pPiece)) {
        AddMove(pEnd, uBase | (iAhead << 8));
        const int32_t iTwoAhead = iAhead + iForward;
        if ((cFrom >> 4) == uDoubleStepRow && IS_EMPTY(b[iTwoAhead].pPiece)) {
            AddMove(pEnd, uBase | (iTwoAhead << 8) | (MOVE_FLAG_SPECIAL << 28));
        }
    }
    const PIECE pEnemyPawn = RELATIVE_PIECE(PAWN, FLIP(uColor));
    for (int32_t c : rgCapture) {
        if (!OnBoard(c)) continue;
        if (static_cast<int32_t>(pos->cEpSquare) == c) {
            AddMove(pEnd, uBase | (c << 8) | (pEnemyPawn << 20) | (MOVE_FLAG_SPECIAL << 28));
        }
        const PIECE p = b[c].pPiece;
        if (IS_OCCUPIED(p) && PIECE_COLOR(p) != uColor) AddMove(pEnd, uBase | (c << 8) | (p << 20));
    }
    return pEnd;
}

// Reached only through a corrupt board: a list names a square without a piece.
[[noreturn]] static void InvalidGenerator() {
    UtilPanic(SHOULD_NOT_GET_HERE, nullptr, nullptr, nullptr, nullptr, __FILE__, __LINE__);
}

// The moves of the man of code p on c, by its code; inline in the loop over
// the pieces, so that the dispatch is one indirect jump.
[[gnu::always_inline]] static inline CURSOR GenerateMan(CURSOR pEnd, const POSITION *pos, COOR c, PIECE p) {
    switch (p) {
    case BLACK_PAWN: return GeneratePawn<BLACK>(pEnd, pos, c);
    case WHITE_PAWN: return GeneratePawn<WHITE>(pEnd, pos, c);
    case BLACK_KNIGHT: return GenerateKnight(pEnd, pos, c, BLACK_KNIGHT, 1);
    case WHITE_KNIGHT: return GenerateKnight(pEnd, pos, c, WHITE_KNIGHT, 0);
    case BLACK_BISHOP:
    case WHITE_BISHOP: return GenerateSlider(pEnd, pos, c, p, BISHOP_STEPS);
    case BLACK_ROOK:
    case WHITE_ROOK: return GenerateSlider(pEnd, pos, c, p, ROOK_STEPS);
    case BLACK_QUEEN:
    case WHITE_QUEEN: return GenerateSlider(pEnd, pos, c, p, KING_STEPS);
    case BLACK_KING: return GenerateBlackKing(pEnd, pos, c);
    case WHITE_KING: return GenerateWhiteKing(pEnd, pos, c);
    default: InvalidGenerator();
    }
}

// The pawns of one colour in list order; that colour's list holds only its pawns.
template <uint32_t uColor> static inline CURSOR GeneratePawns(CURSOR pEnd, const POSITION *pos) {
    for (uint32_t u = 0; u < pos->uPawnCount[uColor]; u++) {
        const COOR c = pos->cPawnList[uColor][u];
        assert(pos->rgSquare[c].pPiece == RELATIVE_PIECE(PAWN, uColor));
        pEnd = GeneratePawn<uColor>(pEnd, pos, c);
    }
    return pEnd;
}

// Pieces from the last list entry down to the king, then the pawns in list order.
static void GenerateAll(MOVE_STACK *pStack, const POSITION *pos) {
    const uint32_t uColor = pos->uToMove;
    const uint32_t uPly = pStack->uPly;
    CURSOR pEnd = &pStack->rgEntry[pStack->uEnd[uPly]];
    for (uint32_t u = pos->uPieceCount[uColor][0]; u > 0; u--) {
        const COOR c = pos->cPieceList[uColor][u - 1];
        pEnd = GenerateMan(pEnd, pos, c, pos->rgSquare[c].pPiece);
    }
    pEnd = (uColor == WHITE) ? GeneratePawns<WHITE>(pEnd, pos) : GeneratePawns<BLACK>(pEnd, pos);
    pStack->uEnd[uPly] = static_cast<uint32_t>(pEnd - pStack->rgEntry);
}

// Marks, outward from the king of the side not to move, every empty square and the first piece of each line.
static void RebuildCheckLines(MOVE_STACK *pStack, const POSITION *pos, uint32_t uPly) {
    const uint32_t uStamp = ++pStack->uCheckLineStamp[uPly];
    CHECK_LINE_MARK *pMarks = pStack->sCheckLine[uPly];
    const COOR cKing = pos->cPieceList[FLIP(pos->uToMove)][0];
    if (!IS_ON_BOARD(cKing)) return;
    for (const int32_t iStep : KING_STEPS) {
        for (int32_t c = static_cast<int32_t>(cKing) + iStep; OnBoard(c); c += iStep) {
            pMarks[c].iTowardKing = -iStep;
            pMarks[c].uStamp = uStamp;
            if (IS_OCCUPIED(pos->rgSquare[c].pPiece)) break;
        }
    }
}

// The exchange value of a capture or promotion: the plain material
// difference unless that is not a gain or the move promotes.
static inline int32_t CaptureValue(const POSITION *pos, MOVE mv, bool fSeePromotions) {
    int32_t v = Value(mv.pCaptured) - Value(mv.pMoved);
    if (v <= 0 || (fSeePromotions && mv.pPromoted != 0)) v = SEE(pos, mv);
    return v;
}

// A capture or promotion that loses nothing: above every quiet move, by its gain.
static inline int32_t WinningCaptureScore(MOVE mv, int32_t v) {
    return SORT_WINNING_CAPTURE + v + Pawns(mv.pCaptured) - Pawns(mv.pMoved) + Pawns(mv.pPromoted);
}

// Takes the hash move out: the last entry fills its slot.
static void RemoveEntry(MOVE_STACK *pStack, uint32_t uPly, uint32_t uIndex) {
    pStack->rgEntry[uIndex] = pStack->rgEntry[pStack->uEnd[uPly] - 1];
    pStack->uEnd[uPly]--;
}

static const uint32_t NO_INDEX = 0xFFFFFFFFu;

// Captures by what they win, then killers, the en-prise piece and the square table for quiet moves.
static void ScoreAllMoves(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const MOVE (*pKillers)[2], MOVE mvHash) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    POSITION *pos = &ctx->sPosition;
    const uint32_t uPly = ctx->uPly;
    struct KILLER {
        MOVE mv;
        int32_t iBit;
    };
    const KILLER rgKiller[4] = {
        {pKillers[uPly][0], SORT_FIRST_KILLER},
        {(uPly >= 2) ? pKillers[uPly - 2][0] : NULLMOVE, SORT_THIRD_KILLER},
        {pKillers[uPly][1], SORT_SECOND_KILLER},
        {(uPly >= 2) ? pKillers[uPly - 2][1] : NULLMOVE, SORT_FOURTH_KILLER},
    };
    const COOR cEnprise = GetEnprisePiece(pos, pos->uToMove);
    uint32_t uHash = NO_INDEX;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        MOVE_STACK_ENTRY *pEntry = &pStack->rgEntry[u];
        const MOVE mv = pEntry->mvEntry;
        if (IS_SAME_MOVE(mv, mvHash)) {
            uHash = u;
            continue;
        }
        if (IS_CAPTURE_OR_PROMOTION(mv)) {
            const int32_t v = CaptureValue(pos, mv, true);
            pEntry->iSortValue = (v >= 0) ? WinningCaptureScore(mv, v) : v;
            continue;
        }
        int32_t iScore = g_iPSQT[mv.pMoved][mv.cTo];
        for (const KILLER &k : rgKiller) {
            if (!IS_SAME_MOVE(mv, k.mv)) continue;
            iScore |= k.iBit;
            if (k.mv.bvFlags & MOVE_FLAG_MATE_KILLER) iScore |= SORT_MATE_KILLER;
        }
        if (mv.cFrom == cEnprise) iScore |= Value(mv.pMoved) / 2 + SORT_ENPRISE_PIECE;
        pEntry->iSortValue = iScore;
    }
    if (uHash != NO_INDEX) RemoveEntry(pStack, uPly, uHash);
}

// Notes entry u of the ply's list as scored above 0, while the notes fit.
static inline void NoteGainful(MOVE_STACK *pStack, uint32_t uPly, uint32_t u, uint32_t *puCount) {
    if (*puCount < MAX_GAINFUL_ENTRIES) pStack->rgGainful[uPly][*puCount] = static_cast<uint16_t>(u);
    (*puCount)++;
}

// The notes' count, or GAINFUL_NOT_NOTED when they did not fit.
static inline void EndGainfulNotes(MOVE_STACK *pStack, uint32_t uPly, uint32_t uCount) {
    pStack->uGainfulCount[uPly] = (uCount <= MAX_GAINFUL_ENTRIES) ? uCount : GAINFUL_NOT_NOTED;
}

// A winning capture is tried by the quiescence search: its child's
// position-cache tag and, where that table is large, its evaluation-hash
// slot start loading now (a context without the table passes none).
static inline void PrefetchCaptureChild(const POSITION *pos, MOVE mv, const EVAL_HASH_ENTRY *pEvalHash) {
    const uint64_t u64Sig = SigAfterCapture(pos, mv);
    PrefetchPositionHashSlot(u64Sig);
    if constexpr (EVAL_HASH_TABLE_SIZE >= PREFETCHED_CACHE_MIN_ENTRIES) {
        if (pEvalHash != nullptr) __builtin_prefetch(&pEvalHash[static_cast<uint32_t>(u64Sig) % EVAL_HASH_TABLE_SIZE]);
    }
}

// Quiescence ordering: winning captures first, checks marked and preferred, recaptures above all.
static void ScoreCapturesAndChecks(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const EVAL_HASH_ENTRY *pEvalHash) {
    static constexpr int32_t QUIET_CHECK = 16, LOSING_CHECK = 8, CHECK_BONUS = 32, RECAPTURE_BONUS = 64;
    MOVE_STACK *pStack = &ctx->sMoveStack;
    POSITION *pos = &ctx->sPosition;
    const uint32_t uPly = ctx->uPly;
    // At the root there is no last move, so nothing is a recapture.
    const bool fHaveLast = uPly > 0;
    const COOR cLastTo = fHaveLast ? static_cast<COOR>(ctx->rgPlyInfo[uPly - 1].mv.cTo) : ILLEGAL_SQUARE;
    const COOR cEnprise = GetEnprisePiece(pos, pos->uToMove);
    const CHECK_PREDICTION sChecks = PrepareCheckPrediction(ctx, pos->uToMove);
    uint32_t uGainful = 0;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        MOVE_STACK_ENTRY *pEntry = &pStack->rgEntry[u];
        MOVE mv = pEntry->mvEntry;
        mv.uMove |= PredictCheck(sChecks, mv) << 28;
        pEntry->mvEntry = mv;
        const bool fChecking = (mv.bvFlags & MOVE_FLAG_CHECKING) != 0;
        int32_t iScore;
        if (!IS_CAPTURE_OR_PROMOTION(mv)) {
            iScore = fChecking ? QUIET_CHECK : 0;
        } else {
            const int32_t v = CaptureValue(pos, mv, true);
            if (v < 0) {
                iScore = fChecking ? LOSING_CHECK : 0;
            } else {
                iScore = WinningCaptureScore(mv, v) + (fChecking ? CHECK_BONUS : 0);
                if (mv.cTo == cLastTo) iScore += RECAPTURE_BONUS;
                PrefetchCaptureChild(pos, mv, pEvalHash);
            }
        }
        if (iScore > 0 && mv.cFrom == cEnprise) iScore += Value(mv.pMoved) / 4;
        pEntry->iSortValue = iScore;
        if (iScore > 0) NoteGainful(pStack, uPly, u, &uGainful);
    }
    EndGainfulNotes(pStack, uPly, uGainful);
}

// Captures only: a promotion that gains material by itself keeps that gain.
static void ScoreCaptures(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const EVAL_HASH_ENTRY *pEvalHash) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    const POSITION *pos = &ctx->sPosition;
    const uint32_t uPly = ctx->uPly;
    uint32_t uGainful = 0;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        MOVE_STACK_ENTRY *pEntry = &pStack->rgEntry[u];
        const MOVE mv = pEntry->mvEntry;
        if (!IS_CAPTURE_OR_PROMOTION(mv)) {
            pEntry->iSortValue = 0;
            continue;
        }
        const int32_t v = CaptureValue(pos, mv, false);
        if (v < 0) {
            pEntry->iSortValue = v;
            continue;
        }
        pEntry->iSortValue = WinningCaptureScore(mv, v);
        NoteGainful(pStack, uPly, u, &uGainful);
        PrefetchCaptureChild(pos, mv, pEvalHash);
    }
    EndGainfulNotes(pStack, uPly, uGainful);
}

// King evasions prefer squares next to their own men and away from enemy ones, by [same colour][type].
// clang-format off
static const int32_t KING_NEIGHBOUR_BONUS[2][7] = {
    {0, 2000, 1250, 1500, 1100, 850, 0},
    {0, 1600, 100, 100, 50, -1, -1},
};
// clang-format on

static constexpr int32_t SORT_EVEN_EVASION = 0x20000000;
static constexpr int32_t SORT_WINNING_EVASION = 0x40000000;
static constexpr int32_t SORT_KILLER_EVASION = 0x10000000;
static constexpr int32_t SORT_SAFE_BLOCK = 0x08000000;
static constexpr int32_t EVEN_EVASION_BASE = 20;
static constexpr int32_t LOSING_BLOCK_PENALTY = 0x7FFF;

// The ordering score of one reply to check.
static int32_t EvasionScore(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const MOVE (*pKillers)[2], MOVE mv) {
    const POSITION *pos = &ctx->sPosition;
    if (IS_CAPTURE_OR_PROMOTION(mv)) {
        const int32_t v = CaptureValue(pos, mv, true);
        if (v > 0) {
            int32_t x = v + Pawns(mv.pPromoted) - Pawns(mv.pMoved);
            if (IS_KING(mv.pMoved)) x >>= 1;
            return x | SORT_WINNING_EVASION;
        }
        if (v == 0) return (Pawns(mv.pPromoted) + EVEN_EVASION_BASE - Pawns(mv.pMoved)) | SORT_EVEN_EVASION;
        return v;
    }
    const uint32_t uPly = ctx->uPly;
    if (IS_SAME_MOVE(mv, pKillers[uPly][0]) || IS_SAME_MOVE(mv, pKillers[uPly][1])) return SORT_KILLER_EVASION;
    int32_t iScore = g_iPSQT[mv.pMoved][mv.cTo];
    if (IS_KING(mv.pMoved)) {
        for (const int32_t iStep : KING_STEPS) {
            const int32_t c = static_cast<int32_t>(mv.cTo) + iStep;
            if (!OnBoard(c)) continue;
            const PIECE p = pos->rgSquare[c].pPiece;
            iScore += KING_NEIGHBOUR_BONUS[(pos->uToMove ^ p) & 1][PIECE_TYPE(p)];
        }
        return iScore;
    }
    iScore += (static_cast<int32_t>(VALUE_QUEEN) - Value(mv.pMoved)) * 4;
    return (SEE(pos, mv) < 0) ? iScore - LOSING_BLOCK_PENALTY : (iScore | SORT_SAFE_BLOCK);
}

// Marks every reply to check and scores it; the hash move is taken out unscored.
static void ScoreEscapes(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const MOVE (*pKillers)[2], MOVE mvHash) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uPly = ctx->uPly;
    uint32_t uHash = NO_INDEX;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        MOVE_STACK_ENTRY *pEntry = &pStack->rgEntry[u];
        if (IS_SAME_MOVE(pEntry->mvEntry, mvHash)) {
            uHash = u;
            continue;
        }
        pEntry->mvEntry.bvFlags |= MOVE_FLAG_ESCAPING_CHECK;
        pEntry->iSortValue = EvasionScore(ctx, pKillers, pEntry->mvEntry);
    }
    if (uHash != NO_INDEX) RemoveEntry(pStack, uPly, uHash);
}

// The common frame of every mode: bounds, open-line marks, generation, scores.
static uint32_t Generate(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, const MOVE (*pKillers)[2],
                         const MOVE (*pEscapeKillers)[2], const EVAL_HASH_ENTRY *pEvalHash, MOVE mvHash,
                         uint32_t uMode) {
    MOVE_STACK *pStack = &ctx->sMoveStack;
    POSITION *pos = &ctx->sPosition;
    const uint32_t uPly = ctx->uPly;
    // The lists and ply records end at the last ply; a deeper call is a broken caller.
    if (uPly >= MAX_PLY_PER_SEARCH) {
        UtilPanic(SHOULD_NOT_GET_HERE, pos, PanicValue(uPly), nullptr, nullptr, __FILE__, __LINE__);
    }
    pStack->uPly = uPly;
    pStack->uEnd[uPly] = pStack->uBegin[uPly];
    pStack->uGainfulCount[uPly] = GAINFUL_NOT_NOTED;
    uint32_t uResult = 0;
    // A list is started only where the largest possible one still fits in the shared entries.
    if (pStack->uBegin[uPly] <= MOVE_STACK_ENTRIES - MAX_MOVES_IN_ANY_POSITION) {
        if (uMode >= GENERATE_ALL_MOVES && uMode <= GENERATE_CAPTURES) RebuildCheckLines(pStack, pos, uPly);
        switch (uMode) {
        case GENERATE_ALL_MOVES:
            GenerateAll(pStack, pos);
            ScoreAllMoves(ctx, pKillers, mvHash);
            uResult = pStack->uEnd[uPly] - pStack->uBegin[uPly];
            break;
        case GENERATE_ESCAPES:
            uResult = GenerateEscapes(pStack, pos);
            if (pStack->uEnd[uPly] - 1 == pStack->uBegin[uPly]) uResult |= EVASION_SINGLE_REPLY;
            ScoreEscapes(ctx, pEscapeKillers, mvHash);
            break;
        case GENERATE_CAPTURES_AND_CHECKS:
            GenerateAll(pStack, pos);
            ScoreCapturesAndChecks(ctx, pEvalHash);
            uResult = pStack->uEnd[uPly] - pStack->uBegin[uPly];
            break;
        case GENERATE_CAPTURES:
            GenerateAll(pStack, pos);
            ScoreCaptures(ctx, pEvalHash);
            uResult = pStack->uEnd[uPly] - pStack->uBegin[uPly];
            break;
        case GENERATE_UNSCORED:
            if (InCheck(pos, pos->uToMove)) {
                GenerateEscapes(pStack, pos);
                for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
                    pStack->rgEntry[u].mvEntry.bvFlags |= MOVE_FLAG_ESCAPING_CHECK;
                }
            } else {
                GenerateAll(pStack, pos);
            }
            break;
        default:
            break;
        }
    }
    if (uPly + 1 < MAX_PLY_PER_SEARCH) pStack->uBegin[uPly + 1] = pStack->uEnd[uPly];
    return uResult;
}

// A full context orders quiet moves by its killers too, and has an evaluation hash.
uint32_t GenerateMoves(SEARCHER_THREAD_CONTEXT *ctx, MOVE mvHash, uint32_t uMode) {
    return Generate(ctx, ctx->mvKiller, ctx->mvKillerEscapes, ctx->rgEvalHash, mvHash, uMode);
}

// A lightweight context has no killer tables and no evaluation hash: none are read.
uint32_t GenerateMoves(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mvHash, uint32_t uMode) {
    return Generate(ctx, NO_KILLERS, NO_KILLERS, nullptr, mvHash, uMode);
}
