// Making and unmaking moves. MakeMove changes the position incrementally and
// completes the legality test that generation leaves open; UnmakeMove undoes
// the board work and copies the rest back from the ply record.
#include "position/move.h"

#include <cassert>

#include "position/generate.h"
#include "position/movesup.h"
#include "position/piece.h"
#include "system/util.h"

// clang-format off
const uint32_t g_uCastleMask[128] = {
     7, 15, 15, 15,  3, 15, 15, 11,   0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15,   0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15,   0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15,   0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15,   0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15,   0, 0, 0, 0, 0, 0, 0, 0,
    15, 15, 15, 15, 15, 15, 15, 15,   0, 0, 0, 0, 0, 0, 0, 0,
    13, 15, 15, 15, 12, 15, 15, 14,   0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

// By colour: the direction a pawn moves, so that the pawn taken en passant
// stands on cTo + 16 * iSign and a double step passes cFrom - 16 * iSign.
static const int32_t iSign[2] = {-1, 1};
static constexpr int32_t ONE_ROW = 16;
static constexpr uint32_t SHARES_A_LINE = 1u << QUEEN;
static constexpr uint64_t SIDE_TO_MOVE_BIT = 1;

// A castling move's rook, and the squares the king passes and lands on.
struct CASTLE_PATH {
    COOR cRookFrom;
    COOR cRookTo;
    COOR cTransit;
};

// The rook and transit square of the castling whose king lands on cKingTo.
static inline CASTLE_PATH CastlePath(COOR cKingTo) {
    switch (cKingTo) {
    case G8: return {H8, F8, F8};
    case C8: return {A8, D8, D8};
    case G1: return {H1, F1, F1};
    default: return {A1, D1, D1};
    }
}

// On the board, also for an index that walked off either end.
static inline bool OnBoard(int32_t c) { return (c & ~0x77) == 0; }

// TRUE when emptying cVacated opens a line from an enemy slider to the king
// on cKing. The position before the move had the mover out of check, so a
// piece between the king and the vacated square always shields the king.
static inline bool UncoversKing(const POSITION *pos, COOR cVacated, COOR cKing) {
    const VECTOR_DELTA *pLine = &g_pVectorDelta[static_cast<int32_t>(cKing) - static_cast<int32_t>(cVacated)];
    if ((pLine->bvAttack[BLACK] & SHARES_A_LINE) == 0) return false;
    const SQUARE *b = pos->rgSquare;
    const int32_t iStep = pLine->iStep;
    int32_t c = static_cast<int32_t>(cKing) + iStep;
    bool fUncovers = false;
    while (c != static_cast<int32_t>(cVacated) && IS_EMPTY(b[c].pPiece)) c += iStep;
    if (c == static_cast<int32_t>(cVacated)) {
        for (c += iStep; OnBoard(c) && IS_EMPTY(b[c].pPiece); c += iStep) {
        }
        if (OnBoard(c)) {
            const PIECE p = b[c].pPiece;
            fUncovers = PIECE_COLOR(p) != PIECE_COLOR(b[cKing].pPiece) &&
                        (g_pVectorDelta[c - static_cast<int32_t>(cKing)].bvAttack[PIECE_COLOR(p)] & (1u << PIECE_TYPE(p)));
        }
    }
    assert(fUncovers == IS_ON_BOARD(ExposesCheck(pos, cVacated, cKing)));
    return fUncovers;
}

#ifndef NDEBUG
// What generation guarantees of every move word; checked in debug builds only.
static bool MoveFitsPosition(const POSITION *pos, MOVE mv) {
    if (!IS_ON_BOARD(mv.cFrom) || !IS_ON_BOARD(mv.cTo)) return false;
    if (pos->rgSquare[mv.cFrom].pPiece != mv.pMoved || PIECE_COLOR(mv.pMoved) != pos->uToMove) return false;
    const PIECE pOnTarget = pos->rgSquare[mv.cTo].pPiece;
    const bool fEnPassant = (mv.bvFlags & MOVE_FLAG_SPECIAL) && IS_PAWN(mv.pMoved) && mv.pCaptured != 0 &&
                            mv.pPromoted == 0;
    if (fEnPassant) return IS_EMPTY(pOnTarget) && mv.cTo == pos->cEpSquare;
    if (IS_CASTLE(mv)) return mv.cTo == G1 || mv.cTo == C1 || mv.cTo == G8 || mv.cTo == C8;
    return pOnTarget == mv.pCaptured && (IS_EMPTY(pOnTarget) || PIECE_COLOR(pOnTarget) != pos->uToMove);
}
#endif

// A double step: the pawn slides, and the square it passed counts for en
// passant only when an enemy pawn stands ready to take there. TRUE when it
// left an en-passant square (its key is then already swapped in).
static inline bool MakeDoubleStep(POSITION *pos, COOR cFrom, COOR cTo, uint32_t uMover) {
    pos->uFiftyMoveCount = 0;
    MovePawnOnBoard<true>(pos, cFrom, cTo);
    const PIECE pEnemyPawn = RELATIVE_PIECE(PAWN, FLIP(uMover));
    const int32_t iLeft = static_cast<int32_t>(cTo) - 1, iRight = static_cast<int32_t>(cTo) + 1;
    if ((OnBoard(iLeft) && pos->rgSquare[iLeft].pPiece == pEnemyPawn) ||
        (OnBoard(iRight) && pos->rgSquare[iRight].pPiece == pEnemyPawn)) {
        const COOR cPassed = static_cast<COOR>(static_cast<int32_t>(cFrom) - ONE_ROW * iSign[uMover]);
        pos->u64NonPawnSig ^= g_u64EpSigSeeds[pos->cEpSquare & 0x0F] ^ g_u64EpSigSeeds[cPassed & 0x0F];
        pos->cEpSquare = cPassed;
        return true;
    }
    return false;
}

// Every other move: an optional capture, the slide, and the rights of the squares touched.
static inline void MakePlainMove(POSITION *pos, MOVE mv) {
    const COOR cFrom = mv.cFrom, cTo = mv.cTo;
    if (mv.pCaptured != 0) {
        pos->uFiftyMoveCount = 0;
        LiftFromBoard<true>(pos, cTo);
    } else {
        pos->uFiftyMoveCount++;
    }
    if (IS_PAWN(mv.pMoved)) {
        MovePawnOnBoard<true>(pos, cFrom, cTo);
        pos->uFiftyMoveCount = 0;
    } else {
        MovePieceOnBoard<true>(pos, cFrom, cTo);
    }
    // Swapping a key for itself changes nothing, so only a change of rights is keyed.
    const uint32_t uRights = pos->bvCastleRights & g_uCastleMask[cFrom] & g_uCastleMask[cTo];
    if (uRights != pos->bvCastleRights) {
        pos->u64NonPawnSig ^= g_u64CastleSigSeeds[pos->bvCastleRights] ^ g_u64CastleSigSeeds[uRights];
        pos->bvCastleRights = uRights;
    }
}

// The last steps of every move: the en-passant square goes unless the move
// has just left one, the side to move changes, and the ply record takes the move.
static inline void FinishMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, PLY_INFO *pRecord, MOVE mv, bool fKeepEp) {
    POSITION *pos = &ctx->sPosition;
    uint64_t u64Sig = pos->u64NonPawnSig ^ SIDE_TO_MOVE_BIT;
    if (!fKeepEp && pos->cEpSquare != ILLEGAL_SQUARE) {
        u64Sig ^= g_u64EpSigSeeds[pos->cEpSquare & 0x0F] ^ g_u64EpSigSeeds[NO_EP_SIG_SEED];
        pos->cEpSquare = ILLEGAL_SQUARE;
    }
    pos->u64NonPawnSig = u64Sig;
    pos->uToMove = FLIP(pos->uToMove);
    pRecord->mv = mv;
    ctx->uPly++;
}

// The null move passes: the count rises and the side changes; always legal.
[[gnu::noinline]] static FLAG MakeNullMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, PLY_INFO *pRecord) {
    ctx->sPosition.uFiftyMoveCount++;
    FinishMove(ctx, pRecord, NULLMOVE, false);
    return TRUE;
}

// Promotions, en passant and castling on the board; FALSE when the move
// cannot be made (nothing has changed then).
static inline bool PlayRareMove(POSITION *pos, MOVE mv) {
    const COOR cFrom = mv.cFrom, cTo = mv.cTo;
    const uint32_t uMover = pos->uToMove;
    if (IS_PAWN(mv.pMoved)) {
        // A FEN may give a side sixteen pieces and still pawns: a seventeenth has no slot in the list.
        if (mv.pPromoted != 0 && pos->uPieceCount[uMover][0] >= MAX_PIECES) return false;
        pos->uFiftyMoveCount = 0;
        if (mv.pPromoted != 0) {
            LiftFromBoard<true>(pos, cFrom);
            LiftFromBoard<true>(pos, cTo);
            PlaceOnBoard<true>(pos, cTo, mv.pPromoted);
            // Taking a rook on its corner takes its right.
            const uint32_t uRights = pos->bvCastleRights & g_uCastleMask[cTo];
            if (uRights != pos->bvCastleRights) {
                pos->u64NonPawnSig ^= g_u64CastleSigSeeds[pos->bvCastleRights] ^ g_u64CastleSigSeeds[uRights];
                pos->bvCastleRights = uRights;
            }
        } else {
            LiftFromBoard<true>(pos, static_cast<COOR>(static_cast<int32_t>(cTo) + ONE_ROW * iSign[uMover]));
            MovePawnOnBoard<true>(pos, cFrom, cTo);
        }
        return true;
    }
    const CASTLE_PATH path = CastlePath(cTo);
    if (IsAttacked(path.cTransit, pos, FLIP(uMover)) || IsAttacked(cTo, pos, FLIP(uMover))) return false;
    pos->fCastled[uMover] = TRUE;
    const uint32_t uRights = pos->bvCastleRights & ((uMover == WHITE) ? ~CASTLE_WHITE : ~CASTLE_BLACK);
    pos->u64NonPawnSig ^= g_u64CastleSigSeeds[pos->bvCastleRights] ^ g_u64CastleSigSeeds[uRights];
    pos->bvCastleRights = uRights;
    MovePieceOnBoard<true>(pos, cFrom, cTo);
    MovePieceOnBoard<true>(pos, path.cRookFrom, path.cRookTo);
    pos->uFiftyMoveCount = 0;
    return true;
}

// A move that left its king attacked is taken back.
[[gnu::noinline]] static FLAG RefuseMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv) {
    UnmakeMove(ctx, mv);
    return FALSE;
}

// Kings and replies to check get the full attack test.
[[gnu::noinline]] static FLAG KeepUnlessInCheck(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv, uint32_t uMover) {
    if (InCheck(&ctx->sPosition, uMover)) return RefuseMove(ctx, mv);
    return TRUE;
}

// Promotions, en passant and castling, made, finished and tested out of the
// way of the common moves. En passant empties the captured pawn's square too.
[[gnu::noinline]] static FLAG MakeRareMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, PLY_INFO *pRecord, MOVE mv) {
    POSITION *pos = &ctx->sPosition;
    const uint32_t uMover = pos->uToMove;
    if (!PlayRareMove(pos, mv)) return FALSE;
    FinishMove(ctx, pRecord, mv, false);
    if (IS_KING(mv.pMoved) || (mv.bvFlags & MOVE_FLAG_ESCAPING_CHECK)) return KeepUnlessInCheck(ctx, mv, uMover);
    const COOR cKing = pos->cPieceList[uMover][0];
    if (UncoversKing(pos, mv.cFrom, cKing)) return RefuseMove(ctx, mv);
    if (mv.pCaptured != 0 && mv.pPromoted == 0 &&
        UncoversKing(pos, static_cast<COOR>(static_cast<int32_t>(mv.cTo) + ONE_ROW * iSign[uMover]), cKing)) {
        return RefuseMove(ctx, mv);
    }
    return TRUE;
}

// Saves the reversible state, plays the move, then tests what generation left untested.
FLAG MakeMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv) {
    const uint32_t uPly = ctx->uPly;
    // The ply records end at the last ply.
    if (uPly >= MAX_PLY_PER_SEARCH) return FALSE;
    POSITION *pos = &ctx->sPosition;
    assert(mv.uMove == NULLMOVE_WORD || MoveFitsPosition(pos, mv));
    PLY_INFO *pRecord = &ctx->rgPlyInfo[uPly];
    SavePositionHistory(pRecord, pos);
    if (mv.uMove == NULLMOVE_WORD) return MakeNullMove(ctx, pRecord);

    const uint32_t uMover = pos->uToMove;
    // The special flag on a pawn or king marks a double step, a promotion, en
    // passant or castling; on any other piece it means nothing here.
    const bool fSpecial = (mv.uMove & MOVE_SPECIAL_BIT) != 0 && (IS_PAWN(mv.pMoved) || IS_KING(mv.pMoved));
    // Every call below is the last thing this routine does, so that the
    // common moves run without a stack frame.
    bool fKeepEp = false;
    if (!fSpecial) {
        MakePlainMove(pos, mv);
    } else if (IS_PAWN(mv.pMoved) && (mv.uMove & MOVE_CAPTURED_OR_PROMOTED_BITS) == 0) {
        fKeepEp = MakeDoubleStep(pos, mv.cFrom, mv.cTo, uMover);
    } else {
        return MakeRareMove(ctx, pRecord, mv);
    }
    FinishMove(ctx, pRecord, mv, fKeepEp);

    // Any other move than a king's or a reply to check can only have
    // uncovered its king through the square it left.
    if (IS_KING(mv.pMoved) || (mv.bvFlags & MOVE_FLAG_ESCAPING_CHECK)) return KeepUnlessInCheck(ctx, mv, uMover);
    if (UncoversKing(pos, mv.cFrom, pos->cPieceList[uMover][0])) return RefuseMove(ctx, mv);
    return TRUE;
}

// Takes back castling, promotions and captures, the moves that change more than one square's man.
[[gnu::noinline]] static void UnmakeComplexMove(POSITION *pos, MOVE mv) {
    const COOR cFrom = mv.cFrom, cTo = mv.cTo;
    const uint32_t uMover = PIECE_COLOR(mv.pMoved);
    if (IS_CASTLE(mv)) {
        const CASTLE_PATH path = CastlePath(cTo);
        MovePieceOnBoard<false>(pos, path.cRookTo, path.cRookFrom);
        MovePieceOnBoard<false>(pos, cTo, cFrom);
        return;
    }
    if (mv.pPromoted != 0) {
        LiftFromBoard<false>(pos, cTo);
        PlaceOnBoard<false>(pos, cFrom, RELATIVE_PIECE(PAWN, uMover));
    } else if (IS_PAWN(mv.pMoved)) {
        MovePawnOnBoard<false>(pos, cTo, cFrom);
    } else {
        MovePieceOnBoard<false>(pos, cTo, cFrom);
    }
    if (mv.pCaptured != 0) {
        const bool fEnPassant = (mv.bvFlags & MOVE_FLAG_SPECIAL) && IS_PAWN(mv.pMoved) && mv.pPromoted == 0;
        const COOR cTaken = fEnPassant ? static_cast<COOR>(static_cast<int32_t>(cTo) + ONE_ROW * iSign[uMover]) : cTo;
        PlaceOnBoard<false>(pos, cTaken, mv.pCaptured);
    }
}

// Slides the man back; the rest comes from the ply record. A double step,
// special as it is, slides back like any pawn move.
void UnmakeMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv) {
    POSITION *pos = &ctx->sPosition;
    if ((mv.uMove & MOVE_CAPTURED_OR_PROMOTED_BITS) != 0 || IS_CASTLE(mv)) {
        UnmakeComplexMove(pos, mv);
    } else if (mv.uMove != NULLMOVE_WORD) {
        if (IS_PAWN(mv.pMoved)) {
            MovePawnOnBoard<false>(pos, mv.cTo, mv.cFrom);
        } else {
            MovePieceOnBoard<false>(pos, mv.cTo, mv.cFrom);
        }
    }
    const uint32_t uPly = ctx->uPly - 1;
    ctx->uPly = uPly;
    RestoreReversibleState(pos, &ctx->rgPlyInfo[uPly]);
    pos->uToMove = FLIP(pos->uToMove);
}

uint64_t SigAfterCapture(const POSITION *pos, MOVE mv) {
    const COOR cFrom = mv.cFrom, cTo = mv.cTo;
    const uint32_t uMover = pos->uToMove;
    const PIECE pMoved = mv.pMoved;
    uint64_t u64Sig = SIG(pos) ^ SIDE_TO_MOVE_BIT;
    if (IS_PAWN(pMoved)) {
        u64Sig ^= g_u64PawnSigSeeds[cFrom][uMover];
        u64Sig ^= (mv.pPromoted != 0) ? g_u64SigSeeds[cTo][mv.pPromoted] : g_u64PawnSigSeeds[cTo][uMover];
    } else {
        u64Sig ^= g_u64SigSeeds[cFrom][pMoved] ^ g_u64SigSeeds[cTo][pMoved];
    }
    if (mv.pCaptured != 0) {
        const uint32_t uVictim = FLIP(uMover);
        if (!IS_PAWN(mv.pCaptured)) {
            u64Sig ^= g_u64SigSeeds[cTo][mv.pCaptured];
        } else if (IS_OCCUPIED(pos->rgSquare[cTo].pPiece)) {
            u64Sig ^= g_u64PawnSigSeeds[cTo][uVictim];
        } else {
            u64Sig ^= g_u64PawnSigSeeds[static_cast<int32_t>(cTo) + ONE_ROW * iSign[uMover]][uVictim];
        }
    }
    const uint32_t uRights = pos->bvCastleRights & g_uCastleMask[cFrom] & g_uCastleMask[cTo];
    if (uRights != pos->bvCastleRights) u64Sig ^= g_u64CastleSigSeeds[pos->bvCastleRights] ^ g_u64CastleSigSeeds[uRights];
    if (pos->cEpSquare != ILLEGAL_SQUARE) {
        u64Sig ^= g_u64EpSigSeeds[pos->cEpSquare & 0x0F] ^ g_u64EpSigSeeds[NO_EP_SIG_SEED];
    }
    return u64Sig;
}

// Outside move words are matched against the generated moves and made only as those.
FLAG MakeUserMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv) {
    const uint32_t uMode = InCheck(&ctx->sPosition, ctx->sPosition.uToMove) ? GENERATE_ESCAPES : GENERATE_ALL_MOVES;
    GenerateMoves(ctx, NULLMOVE, uMode);
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uPly = ctx->uPly;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        const MOVE mvGenerated = pStack->rgEntry[u].mvEntry;
        if (IS_SAME_MOVE(mvGenerated, mv) && MakeMove(ctx, mvGenerated)) return TRUE;
    }
    return FALSE;
}

// Every field of the word, with the square names, piece labels and flag letters.
void DumpMove(MOVE mv) {
    Trace("--------------------------------------------------------------------------------\n"
          "MOVE:\n  +0x000 uMove                     : 0x%x\n  +0x000 cFrom      <pos 0, 8 bits>: 0x%x (%s)\n",
          mv.uMove, static_cast<uint32_t>(mv.cFrom), CoorToString(mv.cFrom));
    Trace("  +0x001 cTo        <pos 0, 8 bits>: 0x%x (%s)\n  +0x002 pMoved     <pos 0, 4 Bits>: 0x%x (%s)\n",
          static_cast<uint32_t>(mv.cTo), CoorToString(mv.cTo), static_cast<uint32_t>(mv.pMoved),
          PieceAbbrev(mv.pMoved));
    Trace("  +0x002 pCaptured  <pos 4, 4 Bits>: 0x%x (%s)\n", static_cast<uint32_t>(mv.pCaptured),
          PieceAbbrev(mv.pCaptured));
    Trace("  +0x003 pPromoted  <pos 0, 4 Bits>: 0x%x (%s)\n", static_cast<uint32_t>(mv.pPromoted),
          PieceAbbrev(mv.pPromoted));
    char szFlags[5];
    char *p = szFlags;
    if (mv.bvFlags & MOVE_FLAG_SPECIAL) *p++ = 'S';
    if (mv.bvFlags & MOVE_FLAG_ESCAPING_CHECK) *p++ = 'E';
    if (mv.bvFlags & MOVE_FLAG_CHECKING) *p++ = '+';
    if (mv.bvFlags & MOVE_FLAG_MATE_KILLER) *p++ = '!';
    *p = '\0';
    Trace("  +0x003 bvFlags    <pos 4, 4 Bits>: 0x%x (%s)\n", static_cast<uint32_t>(mv.bvFlags), szFlags);
}
