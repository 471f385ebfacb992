// The bookkeeping of one piece on the board: sliding it, lifting it off and
// placing it, with or without the signature keys. MakeMove and UnmakeMove
// use the inline forms; the named routines are the same work on their own.
#pragma once

#include <cstddef>
#include <cstring>

#include "position/board.h"
#include "position/data.h"
#include "position/sig.h"
#include "search/context.h"

// Writes a cell's two words at once: a cell read whole soon after being
// written in halves would stall the processor's store forwarding.
inline void SetCell(SQUARE *b, COOR c, PIECE p, uint32_t uIndex) {
    SQUARE sq;
    sq.pPiece = p;
    sq.uListIndex = uIndex;
    b[c] = sq;
}

// Moves the piece (not a pawn) on cFrom to the empty cTo; its list index stays.
template <bool fSigs> inline void MovePieceOnBoard(POSITION *pos, COOR cFrom, COOR cTo) {
    SQUARE *b = pos->rgSquare;
    const SQUARE sq = b[cFrom];
    const PIECE p = sq.pPiece;
    const uint32_t uIndex = sq.uListIndex;
    b[cTo] = sq;
    b[cFrom].pPiece = EMPTY;
    pos->cPieceList[PIECE_COLOR(p)][uIndex] = cTo;
    if constexpr (fSigs) pos->u64NonPawnSig ^= g_u64SigSeeds[cFrom][p] ^ g_u64SigSeeds[cTo][p];
}

// Moves the pawn on cFrom to the empty cTo; its list index stays.
template <bool fSigs> inline void MovePawnOnBoard(POSITION *pos, COOR cFrom, COOR cTo) {
    SQUARE *b = pos->rgSquare;
    const SQUARE sq = b[cFrom];
    const PIECE p = sq.pPiece;
    const uint32_t uIndex = sq.uListIndex;
    const uint32_t uColor = PIECE_COLOR(p);
    b[cTo] = sq;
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
        SetCell(b, cLast, b[cLast].pPiece, uIndex);
    } else {
        pos->uPieceMaterial[uColor] -= static_cast<uint32_t>(iValue);
        if constexpr (fSigs) pos->u64NonPawnSig ^= g_u64SigSeeds[c][p];
        pos->uPieceCount[uColor][PIECE_TYPE(p)]--;
        if (IS_BISHOP(p) && g_fIsWhiteSquare[c]) pos->uLightSqBishopCount[uColor]--;
        const uint32_t uLast = --pos->uPieceCount[uColor][0];
        const COOR cLast = pos->cPieceList[uColor][uLast];
        pos->cPieceList[uColor][uIndex] = cLast;
        SetCell(b, cLast, b[cLast].pPiece, uIndex);
    }
    return p;
}

// Puts man p on the empty square c with all its counts, at the end of its list.
template <bool fSigs> inline void PlaceOnBoard(POSITION *pos, COOR c, PIECE p) {
    SQUARE *b = pos->rgSquare;
    const uint32_t uColor = PIECE_COLOR(p);
    const int32_t iValue = static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValue);
    pos->iMaterialBalance[uColor] += iValue;
    pos->iMaterialBalance[FLIP(uColor)] -= iValue;
    if (IS_PAWN(p)) {
        pos->uPawnMaterial[uColor] += static_cast<uint32_t>(iValue);
        if constexpr (fSigs) pos->u64PawnSig ^= g_u64PawnSigSeeds[c][uColor];
        const uint32_t uIndex = pos->uPawnCount[uColor]++;
        pos->cPawnList[uColor][uIndex] = c;
        SetCell(b, c, p, uIndex);
    } else {
        pos->uPieceMaterial[uColor] += static_cast<uint32_t>(iValue);
        if constexpr (fSigs) pos->u64NonPawnSig ^= g_u64SigSeeds[c][p];
        pos->uPieceCount[uColor][PIECE_TYPE(p)]++;
        if (IS_BISHOP(p) && g_fIsWhiteSquare[c]) pos->uLightSqBishopCount[uColor]++;
        const uint32_t uIndex = pos->uPieceCount[uColor][0]++;
        pos->cPieceList[uColor][uIndex] = c;
        SetCell(b, c, p, uIndex);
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

// The signatures, the fifty-move count with both castled flags, and the
// rights with the en-passant square lie in the same order in a position and
// in a ply record.
static_assert(offsetof(POSITION, u64PawnSig) == offsetof(POSITION, u64NonPawnSig) + 8);
static_assert(offsetof(POSITION, fCastled) == offsetof(POSITION, uFiftyMoveCount) + 4);
static_assert(offsetof(POSITION, cEpSquare) == offsetof(POSITION, bvCastleRights) + 4);
static_assert(offsetof(PLY_INFO, u64PawnSig) == offsetof(PLY_INFO, u64NonPawnSig) + 8);
static_assert(offsetof(PLY_INFO, fCastled) == offsetof(PLY_INFO, uFiftyMoveCount) + 4);
static_assert(offsetof(PLY_INFO, cEpSquare) == offsetof(PLY_INFO, bvCastleRights) + 4);

inline void CopyReversibleState(PLY_INFO *pRecord, const POSITION *pos) {
    memcpy(&pRecord->u64NonPawnSig, &pos->u64NonPawnSig, 2 * sizeof(uint64_t));
    memcpy(&pRecord->uFiftyMoveCount, &pos->uFiftyMoveCount, 3 * sizeof(uint32_t));
    memcpy(&pRecord->bvCastleRights, &pos->bvCastleRights, 2 * sizeof(uint32_t));
}

// Saves in the current ply record what UnmakeMove and the draw tests need of
// the position before a move; the quiescence mark carries on to the next ply.
inline void SavePositionHistory(PLY_INFO *pRecord, const POSITION *pos) {
    CopyReversibleState(pRecord, pos);
    pRecord->u64Sig = pos->u64NonPawnSig ^ pos->u64PawnSig;
    pRecord->uTotalPieceCount = pos->uPieceCount[WHITE][0] + pos->uPieceCount[BLACK][0];
    pRecord[1].fInQsearch = pRecord->fInQsearch;
}

// Puts the saved state back; the same three runs of words as the save, so
// that each load finds its store whole.
inline void RestoreReversibleState(POSITION *pos, const PLY_INFO *pRecord) {
    memcpy(&pos->u64NonPawnSig, &pRecord->u64NonPawnSig, 2 * sizeof(uint64_t));
    memcpy(&pos->uFiftyMoveCount, &pRecord->uFiftyMoveCount, 3 * sizeof(uint32_t));
    memcpy(&pos->bvCastleRights, &pRecord->bvCastleRights, 2 * sizeof(uint32_t));
}

// The same for code outside the move maker; nothing is saved past the last ply.
void SaveCurrentPositionHistoryInContext(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx);
