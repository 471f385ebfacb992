// The bookkeeping of one piece on the board: sliding it, lifting it off and
// placing it, with or without the signature keys. MakeMove and UnmakeMove
// use the inline forms; the named routines are the same work on their own.
#pragma once

#include "position/board.h"
#include "position/data.h"
#include "position/sig.h"
#include "search/context.h"

// Moves the piece (not a pawn) on cFrom to the empty cTo; its list index stays.
template <bool fSigs> inline void MovePieceOnBoard(POSITION *pos, COOR cFrom, COOR cTo) {
    SQUARE *b = pos->rgSquare;
    const PIECE p = b[cFrom].pPiece;
    const uint32_t uIndex = b[cFrom].uListIndex;
    b[cTo].pPiece = p;
    b[cTo].uListIndex = uIndex;
    b[cFrom].pPiece = EMPTY;
    pos->cPieceList[PIECE_COLOR(p)][uIndex] = cTo;
    if constexpr (fSigs) pos->u64NonPawnSig ^= g_u64SigSeeds[cFrom][p] ^ g_u64SigSeeds[cTo][p];
}

// Moves the pawn on cFrom to the empty cTo; its list index stays.
template <bool fSigs> inline void MovePawnOnBoard(POSITION *pos, COOR cFrom, COOR cTo) {
    SQUARE *b = pos->rgSquare;
    const PIECE p = b[cFrom].pPiece;
    const uint32_t uIndex = b[cFrom].uListIndex;
    const uint32_t uColor = PIECE_COLOR(p);
    b[cTo].pPiece = p;
    b[cTo].uListIndex = uIndex;
    b[cFrom].pPiece = EMPTY;
    pos->cPawnList[uColor][uIndex] = cTo;
    if constexpr (fSigs) pos->u64PawnSig ^= g_u64PawnSigSeeds[cFrom][uColor] ^ g_u64PawnSigSeeds[cTo][uColor];
}

// Takes the man on c off the board with all its counts; the last list entry fills its slot.
template <bool fSigs> inline PIECE LiftFromBoard(POSITION *pos, COOR c) {
    SQUARE *b = pos->rgSquare;
    const PIECE p = b[c].pPiece;
    if (IS_EMPTY(p)) return EMPTY;
    const uint32_t uColor = PIECE_COLOR(p);
    const int32_t iValue = static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValue);
    const uint32_t uIndex = b[c].uListIndex;
    b[c].pPiece = EMPTY;
    pos->iMaterialBalance[uColor] -= iValue;
    pos->iMaterialBalance[FLIP(uColor)] += iValue;
    if (IS_PAWN(p)) {
        pos->uPawnMaterial[uColor] -= static_cast<uint32_t>(iValue);
        if constexpr (fSigs) pos->u64PawnSig ^= g_u64PawnSigSeeds[c][uColor];
        const uint32_t uLast = --pos->uPawnCount[uColor];
        const COOR cLast = pos->cPawnList[uColor][uLast];
        pos->cPawnList[uColor][uIndex] = cLast;
        b[cLast].uListIndex = uIndex;
    } else {
        pos->uPieceMaterial[uColor] -= static_cast<uint32_t>(iValue);
        if constexpr (fSigs) pos->u64NonPawnSig ^= g_u64SigSeeds[c][p];
        pos->uPieceCount[uColor][PIECE_TYPE(p)]--;
        if (IS_BISHOP(p) && g_fIsWhiteSquare[c]) pos->uLightSqBishopCount[uColor]--;
        const uint32_t uLast = --pos->uPieceCount[uColor][0];
        const COOR cLast = pos->cPieceList[uColor][uLast];
        pos->cPieceList[uColor][uIndex] = cLast;
        b[cLast].uListIndex = uIndex;
    }
    return p;
}

// Puts man p on the empty square c with all its counts, at the end of its list.
template <bool fSigs> inline void PlaceOnBoard(POSITION *pos, COOR c, PIECE p) {
    SQUARE *b = pos->rgSquare;
    const uint32_t uColor = PIECE_COLOR(p);
    const int32_t iValue = static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValue);
    b[c].pPiece = p;
    pos->iMaterialBalance[uColor] += iValue;
    pos->iMaterialBalance[FLIP(uColor)] -= iValue;
    if (IS_PAWN(p)) {
        pos->uPawnMaterial[uColor] += static_cast<uint32_t>(iValue);
        if constexpr (fSigs) pos->u64PawnSig ^= g_u64PawnSigSeeds[c][uColor];
        const uint32_t uIndex = pos->uPawnCount[uColor]++;
        pos->cPawnList[uColor][uIndex] = c;
        b[c].uListIndex = uIndex;
    } else {
        pos->uPieceMaterial[uColor] += static_cast<uint32_t>(iValue);
        if constexpr (fSigs) pos->u64NonPawnSig ^= g_u64SigSeeds[c][p];
        pos->uPieceCount[uColor][PIECE_TYPE(p)]++;
        if (IS_BISHOP(p) && g_fIsWhiteSquare[c]) pos->uLightSqBishopCount[uColor]++;
        const uint32_t uIndex = pos->uPieceCount[uColor][0]++;
        pos->cPieceList[uColor][uIndex] = c;
        b[c].uListIndex = uIndex;
    }
}

void SlidePiece(POSITION *pos, COOR cFrom, COOR cTo);
void SlidePawn(POSITION *pos, COOR cFrom, COOR cTo);
// The code of the man lifted from c, or EMPTY when c was empty.
PIECE LiftPiece(POSITION *pos, COOR c);
void PlacePiece(POSITION *pos, COOR c, PIECE p);
void SlidePieceWithoutSigs(POSITION *pos, COOR cFrom, COOR cTo);
void SlidePawnWithoutSigs(POSITION *pos, COOR cFrom, COOR cTo);
PIECE LiftPieceWithoutSigs(POSITION *pos, COOR c);
void PlacePieceWithoutSigs(POSITION *pos, COOR c, PIECE p);

// Saves in the current ply record what UnmakeMove and the draw tests need of
// the position before a move; the quiescence mark carries on to the next ply.
inline void SavePositionHistory(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    PLY_INFO *pRecord = &ctx->rgPlyInfo[ctx->uPly];
    pRecord->u64NonPawnSig = pos->u64NonPawnSig;
    pRecord->u64PawnSig = pos->u64PawnSig;
    pRecord->u64Sig = pos->u64NonPawnSig ^ pos->u64PawnSig;
    pRecord->uFiftyMoveCount = pos->uFiftyMoveCount;
    pRecord->fCastled[BLACK] = pos->fCastled[BLACK];
    pRecord->fCastled[WHITE] = pos->fCastled[WHITE];
    pRecord->uTotalPieceCount = pos->uPieceCount[WHITE][0] + pos->uPieceCount[BLACK][0];
    pRecord->bvCastleRights = pos->bvCastleRights;
    pRecord->cEpSquare = pos->cEpSquare;
    ctx->rgPlyInfo[ctx->uPly + 1].fInQsearch = pRecord->fInQsearch;
}

// The same for code outside the move maker; nothing is saved past the last ply.
void SaveCurrentPositionHistoryInContext(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx);
