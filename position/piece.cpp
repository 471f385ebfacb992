// Attack, check and pin tests. They walk the attacker's piece list and use the
// square-relation table, so almost every piece is rejected by one lookup.
#include "position/piece.h"

#include "position/data.h"

// Where a pawn of each colour stands relative to a square it attacks: here and two files right.
static const int32_t PAWN_ATTACKER_OFFSET[2] = {-17, 15};
static const PIECE PAWN_OF_COLOR[2] = {BLACK_PAWN, WHITE_PAWN};
static const uint32_t SHARES_A_LINE = 1u << QUEEN;

// On the board, for a square that may have walked off either end of the index range.
static inline bool OnBoard(int32_t c) { return c >= 0 && c < 128 && IS_ON_BOARD(static_cast<COOR>(c)); }

// The square-relation entry of a pair of squares.
static inline const VECTOR_DELTA *Relation(COOR cFirst, COOR cSecond) {
    return &g_pVectorDelta[static_cast<int32_t>(cFirst) - static_cast<int32_t>(cSecond)];
}

// TRUE when a piece on cFrom reaches cTo over empty squares along their line.
static bool LineIsClear(const POSITION *pos, COOR cFrom, COOR cTo, int32_t iStep) {
    for (int32_t c = static_cast<int32_t>(cFrom) + iStep; c != static_cast<int32_t>(cTo); c += iStep) {
        if (IS_OCCUPIED(pos->rgSquare[c].pPiece)) return false;
    }
    return true;
}

// Pieces from the last list entry down to the king, then the two pawn squares.
FLAG IsAttacked(COOR c, const POSITION *pos, uint32_t uColor) {
    if (!OnBoard(static_cast<int32_t>(c))) return FALSE;
    uColor &= 1;
    for (uint32_t u = pos->uPieceCount[uColor][0]; u > 0; u--) {
        COOR cAttacker = pos->cPieceList[uColor][u - 1];
        if (!IS_ON_BOARD(cAttacker)) continue;
        PIECE p = pos->rgSquare[cAttacker].pPiece;
        const VECTOR_DELTA *pRel = Relation(cAttacker, c);
        if ((pRel->bvAttack[uColor] & (1u << PIECE_TYPE(p))) == 0) continue;
        if (IS_KNIGHT(p) || IS_KING(p)) return TRUE;
        if (LineIsClear(pos, c, cAttacker, pRel->iBackStep)) return TRUE;
    }
    int32_t iPawn = static_cast<int32_t>(c) + PAWN_ATTACKER_OFFSET[uColor];
    if (OnBoard(iPawn) && pos->rgSquare[iPawn].pPiece == PAWN_OF_COLOR[uColor]) return TRUE;
    iPawn += 2;
    if (OnBoard(iPawn) && pos->rgSquare[iPawn].pPiece == PAWN_OF_COLOR[uColor]) return TRUE;
    return FALSE;
}

// A side without a king is never in check.
FLAG InCheck(const POSITION *pos, uint32_t uColor) {
    COOR cKing = pos->cPieceList[uColor & 1][0];
    if (!IS_ON_BOARD(cKing)) return FALSE;
    return IsAttacked(cKing, pos, FLIP(uColor & 1));
}

// The answer for the first piece met on a line from the king: itself when it is an enemy attacking the king.
static COOR AttackerOnLine(const POSITION *pos, COOR cPiece, COOR cKing, uint32_t uAttackColor) {
    PIECE p = pos->rgSquare[cPiece].pPiece;
    if (PIECE_COLOR(p) == PIECE_COLOR(pos->rgSquare[cKing].pPiece)) return ILLEGAL_SQUARE;
    if ((Relation(cPiece, cKing)->bvAttack[uAttackColor] & (1u << PIECE_TYPE(p))) == 0) return ILLEGAL_SQUARE;
    return cPiece;
}

// Walks from the king through the vacated square to the first piece.
COOR ExposesCheck(const POSITION *pos, COOR cVacated, COOR cKing) {
    if (!IS_ON_BOARD(cVacated) || !IS_ON_BOARD(cKing)) return ILLEGAL_SQUARE;
    const VECTOR_DELTA *pRel = Relation(cKing, cVacated);
    if ((pRel->bvAttack[BLACK] & SHARES_A_LINE) == 0) return ILLEGAL_SQUARE;
    for (int32_t c = static_cast<int32_t>(cKing) + pRel->iStep; OnBoard(c); c += pRel->iStep) {
        if (c == static_cast<int32_t>(cVacated)) continue;
        PIECE p = pos->rgSquare[c].pPiece;
        if (IS_OCCUPIED(p)) return AttackerOnLine(pos, static_cast<COOR>(c), cKing, PIECE_COLOR(p));
    }
    return ILLEGAL_SQUARE;
}

// Walks only beyond the vacated square: only sliders can attack from there.
COOR FasterExposesCheck(const POSITION *pos, COOR cVacated, COOR cKing) {
    if (!IS_ON_BOARD(cVacated) || !IS_ON_BOARD(cKing)) return ILLEGAL_SQUARE;
    int32_t iStep = Relation(cKing, cVacated)->iStep;
    if (iStep == 0) return ILLEGAL_SQUARE;
    for (int32_t c = static_cast<int32_t>(cVacated) + iStep; OnBoard(c); c += iStep) {
        if (IS_OCCUPIED(pos->rgSquare[c].pPiece)) return AttackerOnLine(pos, static_cast<COOR>(c), cKing, WHITE);
    }
    return ILLEGAL_SQUARE;
}

// The capturing pawn on its new square blocks the line.
COOR ExposesCheckEp(const POSITION *pos, COOR cVacated, COOR cAlsoVacated, COOR cOccupied, COOR cKing) {
    if (!IS_ON_BOARD(cVacated) || !IS_ON_BOARD(cKing)) return ILLEGAL_SQUARE;
    const VECTOR_DELTA *pRel = Relation(cKing, cVacated);
    if ((pRel->bvAttack[BLACK] & SHARES_A_LINE) == 0) return ILLEGAL_SQUARE;
    for (int32_t c = static_cast<int32_t>(cKing) + pRel->iStep; OnBoard(c); c += pRel->iStep) {
        if (c == static_cast<int32_t>(cVacated) || c == static_cast<int32_t>(cAlsoVacated)) continue;
        if (c == static_cast<int32_t>(cOccupied)) return ILLEGAL_SQUARE;
        PIECE p = pos->rgSquare[c].pPiece;
        if (IS_OCCUPIED(p)) return AttackerOnLine(pos, static_cast<COOR>(c), cKing, PIECE_COLOR(p));
    }
    return ILLEGAL_SQUARE;
}

// A piece pinned to its king may only move along the pin, up to and onto the pinner.
static bool KeepsPin(const POSITION *pos, COOR cFrom, COOR cTo) {
    COOR cKing = pos->cPieceList[pos->uToMove & 1][0];
    if (!IS_ON_BOARD(cKing)) return true;
    COOR cPinner = ExposesCheck(pos, cFrom, cKing);
    if (!IS_ON_BOARD(cPinner) || cPinner == cTo) return true;
    int32_t iStep = Relation(cKing, cFrom)->iStep;
    for (int32_t c = static_cast<int32_t>(cKing) + iStep; c != static_cast<int32_t>(cPinner); c += iStep) {
        if (c == static_cast<int32_t>(cTo)) return true;
    }
    return false;
}

// The tests of a move by a knight, bishop, rook, queen or king.
static FLAG SanityCheckPieceMove(const POSITION *pos, MOVE mv) {
    PIECE pMoved = mv.pMoved;
    if (IS_KING(pMoved) && (mv.bvFlags & MOVE_FLAG_SPECIAL)) return TRUE;
    const VECTOR_DELTA *pRel = Relation(mv.cFrom, mv.cTo);
    if ((pRel->bvAttack[BLACK] & (1u << PIECE_TYPE(pMoved))) == 0) return FALSE;
    if ((IS_BISHOP(pMoved) || IS_ROOK(pMoved) || IS_QUEEN(pMoved)) && !LineIsClear(pos, mv.cFrom, mv.cTo, pRel->iStep)) {
        return FALSE;
    }
    return KeepsPin(pos, mv.cFrom, mv.cTo) ? TRUE : FALSE;
}

// The tests of a pawn move: pushes, double pushes, captures, en passant and promotions.
static FLAG SanityCheckPawnMove(const POSITION *pos, MOVE mv) {
    const uint32_t uColor = pos->uToMove & 1;
    const int32_t iForward = (uColor == WHITE) ? -16 : 16;
    const COOR cFrom = mv.cFrom;
    const COOR cTo = mv.cTo;
    const int32_t iFrom = static_cast<int32_t>(cFrom);
    const int32_t iTo = static_cast<int32_t>(cTo);
    if (mv.pPromoted != 0) {
        const uint32_t uSeventh = (uColor == WHITE) ? 7 : 2;
        const uint32_t uEighth = (uColor == WHITE) ? 8 : 1;
        if (RANK_OF(cFrom) != uSeventh && RANK_OF(cTo) != uEighth) return FALSE;
        PIECE t = PIECE_TYPE(mv.pPromoted);
        if (t < KNIGHT || t > QUEEN) return FALSE;
    }
    if (mv.pCaptured == 0) {
        if (IS_OCCUPIED(pos->rgSquare[mv.cTo].pPiece)) return FALSE;
        if (iTo == iFrom + iForward) return TRUE;
        const uint32_t uStartRank = (uColor == WHITE) ? 2 : 7;
        if (iTo == iFrom + 2 * iForward && RANK_OF(cFrom) == uStartRank &&
            IS_EMPTY(pos->rgSquare[iFrom + iForward].pPiece)) {
            return TRUE;
        }
        return FALSE;
    }
    const bool fEnPassant = (mv.bvFlags & MOVE_FLAG_SPECIAL) && mv.pPromoted == 0;
    if (fEnPassant) {
        if (IS_OCCUPIED(pos->rgSquare[mv.cTo].pPiece)) return FALSE;
    } else {
        if (IS_EMPTY(pos->rgSquare[mv.cTo].pPiece)) return FALSE;
        if (PIECE_COLOR(mv.pCaptured) == PIECE_COLOR(mv.pMoved)) return FALSE;
    }
    if (iTo != iFrom + iForward - 1 && iTo != iFrom + iForward + 1) return FALSE;
    if (fEnPassant && mv.cTo != pos->cEpSquare) return FALSE;
    return TRUE;
}

// The tests common to every piece, then those of pawns or of the others.
FLAG SanityCheckMove(const POSITION *pos, MOVE mv) {
    // Both squares come from outside text or tables: they are tested before the board is read.
    if (!IS_ON_BOARD(mv.cFrom) || !IS_ON_BOARD(mv.cTo)) return FALSE;
    if (mv.uMove == NULLMOVE_WORD || mv.cTo == mv.cFrom) return FALSE;
    if (IS_EMPTY(pos->rgSquare[mv.cFrom].pPiece)) return FALSE;
    if (PIECE_COLOR(mv.pMoved) != pos->uToMove) return FALSE;
    if (IS_OCCUPIED(pos->rgSquare[mv.cTo].pPiece) && mv.pCaptured == 0) return FALSE;
    if ((mv.bvFlags & MOVE_FLAG_SPECIAL) == 0) {
        if (mv.pCaptured != 0) {
            if (pos->rgSquare[mv.cTo].pPiece != mv.pCaptured) return FALSE;
            if (PIECE_COLOR(mv.pCaptured) == PIECE_COLOR(mv.pMoved)) return FALSE;
        }
    } else if (!IS_PAWN(mv.pMoved) && !IS_KING(mv.pMoved)) {
        return FALSE;
    }
    return IS_PAWN(mv.pMoved) ? SanityCheckPawnMove(pos, mv) : SanityCheckPieceMove(pos, mv);
}
