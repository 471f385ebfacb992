// Static exchange evaluation: the capture sequence on one square, each side
// taking with its cheapest attacker and free to stop, judged without moving
// anything on the board.
#include "position/see.h"

#include <algorithm>

#include "position/data.h"
#include "position/piece.h"

// One gain per man that can take part: the mover and every other man on the board.
static constexpr uint32_t SEE_MAX_GAINS = 2 * (MAX_PIECES + MAX_PAWNS);
static constexpr uint32_t SHARES_A_LINE = 1u << QUEEN;
// What a pawn adds when it captures onto the last rank and promotes.
static constexpr int32_t PROMOTION_GAIN = static_cast<int32_t>(VALUE_QUEEN);

// On the board, also for an index that walked off either end.
static inline bool OnBoard(int32_t c) { return c >= 0 && c < 128 && IS_ON_BOARD(static_cast<COOR>(c)); }

// The material value of a piece code (0 for none).
static inline int32_t Value(PIECE p) { return static_cast<int32_t>(g_PieceData[PIECE_TYPE(p)].uValue); }

// Appends an attacker; a full list drops it (only boards no game can reach have more).
static inline bool Append(SEE_LIST *pList, PIECE p, COOR c, uint32_t uValue) {
    if (pList->uCount >= SEE_LIST_ENTRIES) return false;
    SEE_LIST_ENTRY *pEntry = &pList->rgEntry[pList->uCount++];
    pEntry->pPiece = p;
    pEntry->cSquare = c;
    pEntry->uValue = uValue;
    return true;
}

// Restores the min-heap below entry i; the left child wins a tie.
static void PushDown(SEE_LIST *pList, uint32_t i) {
    for (;;) {
        const uint32_t l = 2 * i + 1, r = 2 * i + 2;
        if (l >= pList->uCount) return;
        uint32_t uSmallest = (pList->rgEntry[l].uValue < pList->rgEntry[i].uValue) ? l : i;
        if (r < pList->uCount && pList->rgEntry[r].uValue < pList->rgEntry[uSmallest].uValue) uSmallest = r;
        if (uSmallest == i) return;
        std::swap(pList->rgEntry[i], pList->rgEntry[uSmallest]);
        i = uSmallest;
    }
}

// Restores the min-heap above entry i.
static void BubbleUp(SEE_LIST *pList, uint32_t i) {
    while (i > 0) {
        const uint32_t uParent = (i - 1) / 2;
        if (pList->rgEntry[uParent].uValue <= pList->rgEntry[i].uValue) return;
        std::swap(pList->rgEntry[uParent], pList->rgEntry[i]);
        i = uParent;
    }
}

// Takes entry k out: the last entry fills the hole and the heap is sifted from its root.
static void Remove(SEE_LIST *pList, uint32_t k) {
    const uint32_t m = pList->uCount;
    if (k + 1 == m) {
        pList->uCount = m - 1;
        return;
    }
    pList->rgEntry[k] = pList->rgEntry[m - 1];
    pList->uCount = m - 1;
    if (pList->uCount >= 2) PushDown(pList, 0);
}

// Knights and kings by the square relation alone; sliders only over empty squares.
void GetAttacks(SEE_LIST *pList, const POSITION *pos, COOR cTarget, uint32_t uColor) {
    static const int32_t FIRST_PAWN_OFFSET[2] = {-17, 15};
    uColor &= 1;
    pList->uCount = 0;
    const PIECE pPawn = RELATIVE_PIECE(PAWN, uColor);
    const int32_t iFirst = static_cast<int32_t>(cTarget) + FIRST_PAWN_OFFSET[uColor];
    for (int32_t c = iFirst; c <= iFirst + 2; c += 2) {
        if (OnBoard(c) && pos->rgSquare[c].pPiece == pPawn) Append(pList, pPawn, static_cast<COOR>(c), VALUE_PAWN);
    }
    for (uint32_t u = pos->uPieceCount[uColor][0]; u > 0; u--) {
        const COOR c = pos->cPieceList[uColor][u - 1];
        const PIECE p = pos->rgSquare[c].pPiece;
        const VECTOR_DELTA *pRel = &g_pVectorDelta[static_cast<int32_t>(c) - static_cast<int32_t>(cTarget)];
        if ((pRel->bvAttack[uColor] & (1u << PIECE_TYPE(p))) == 0) continue;
        if (!IS_KNIGHT(p) && !IS_KING(p)) {
            int32_t s = static_cast<int32_t>(cTarget) + pRel->iBackStep;
            while (s != static_cast<int32_t>(c) && IS_EMPTY(pos->rgSquare[s].pPiece)) s += pRel->iBackStep;
            if (s != static_cast<int32_t>(c)) continue;
        }
        Append(pList, p, c, g_PieceData[PIECE_TYPE(p)].uValue);
    }
}

// The slider that stood behind the piece that has just left cLeft joins its colour's list.
static void AddXRays(const POSITION *pos, COOR cTarget, COOR cLeft, SEE_LIST rgList[2]) {
    const VECTOR_DELTA *pRel = &g_pVectorDelta[static_cast<int32_t>(cTarget) - static_cast<int32_t>(cLeft)];
    if ((pRel->bvAttack[BLACK] & SHARES_A_LINE) == 0) return;
    int32_t c = static_cast<int32_t>(cLeft) + pRel->iStep;
    while (OnBoard(c) && IS_EMPTY(pos->rgSquare[c].pPiece)) c += pRel->iStep;
    if (!OnBoard(c)) return;
    const PIECE p = pos->rgSquare[c].pPiece;
    const uint32_t uColor = PIECE_COLOR(p);
    const VECTOR_DELTA *pBehind = &g_pVectorDelta[c - static_cast<int32_t>(cTarget)];
    if ((pBehind->bvAttack[uColor] & (1u << PIECE_TYPE(p))) == 0) return;
    SEE_LIST *pList = &rgList[uColor];
    if (Append(pList, p, static_cast<COOR>(c), g_PieceData[PIECE_TYPE(p)].uValue)) BubbleUp(pList, pList->uCount - 1);
}

// The index of the attacker that captures next, or -1 when none may. A king
// takes only when nothing can take it back; any other piece only when it is
// not pinned, or pinned by the piece that has just left cLastLeft.
static int32_t NextCapturer(const POSITION *pos, const SEE_LIST rgList[2], uint32_t uSide, COOR cLastLeft) {
    const SEE_LIST *pList = &rgList[uSide];
    const COOR cKing = pos->cPieceList[uSide][0];
    for (uint32_t u = 0; u < pList->uCount; u++) {
        const SEE_LIST_ENTRY *pEntry = &pList->rgEntry[u];
        if (IS_KING(pEntry->pPiece)) {
            if (rgList[FLIP(uSide)].uCount == 0) return static_cast<int32_t>(u);
            continue;
        }
        const COOR cPinner = ExposesCheck(pos, pEntry->cSquare, cKing);
        if (!IS_ON_BOARD(cPinner) || cPinner == cLastLeft) return static_cast<int32_t>(u);
    }
    return -1;
}

// Orders a list as a min-heap by value.
static void Heapify(SEE_LIST *pList) {
    for (uint32_t i = pList->uCount / 2; i > 0; i--) PushDown(pList, i - 1);
}

// The mover's attackers as a heap, without the mover itself.
static void GetMoverAttacks(SEE_LIST *pMoverList, const POSITION *pos, COOR cTarget, COOR cFrom, uint32_t uMover) {
    GetAttacks(pMoverList, pos, cTarget, uMover);
    Heapify(pMoverList);
    for (uint32_t u = 0; u < pMoverList->uCount; u++) {
        if (pMoverList->rgEntry[u].cSquare == cFrom) {
            Remove(pMoverList, u);
            break;
        }
    }
}

// The gains after each capture in turn, then backed up by each side's choice to stop.
int32_t SEE(const POSITION *pos, MOVE mv) {
    const uint32_t uMover = PIECE_COLOR(mv.pMoved);
    const COOR cFrom = mv.cFrom, cTarget = mv.cTo;
    SEE_LIST rgList[2];
    GetAttacks(&rgList[FLIP(uMover)], pos, cTarget, FLIP(uMover));
    Heapify(&rgList[FLIP(uMover)]);

    int32_t rgGain[SEE_MAX_GAINS];
    rgGain[0] = Value(mv.pCaptured) + Value(mv.pPromoted);
    int32_t iAtRisk = Value(mv.pMoved) + Value(mv.pPromoted);
    uint32_t n = 1;

    if (rgList[FLIP(uMover)].uCount == 0) {
        // Nothing takes back unless a slider of the opponent stood behind the
        // mover; only then are the mover's own attackers needed.
        rgList[uMover].uCount = 0;
        AddXRays(pos, cTarget, cFrom, rgList);
        if (rgList[FLIP(uMover)].uCount == 0) return rgGain[0];
        GetMoverAttacks(&rgList[uMover], pos, cTarget, cFrom, uMover);
    } else {
        GetMoverAttacks(&rgList[uMover], pos, cTarget, cFrom, uMover);
        AddXRays(pos, cTarget, cFrom, rgList);
    }

    const bool fLastRank = (RANK_OF(cTarget) == 8 || RANK_OF(cTarget) == 1);
    COOR cLastLeft = cFrom;
    uint32_t uSide = FLIP(uMover);
    int32_t iSign = 1;
    while (n < SEE_MAX_GAINS) {
        iSign = -iSign;
        SEE_LIST *pList = &rgList[uSide];
        if (pList->uCount == 0) break;
        const int32_t i = NextCapturer(pos, rgList, uSide, cLastLeft);
        if (i < 0) break;
        const SEE_LIST_ENTRY sCapturer = pList->rgEntry[i];
        cLastLeft = sCapturer.cSquare;
        if (IS_KING(sCapturer.pPiece)) {
            pList->uCount = 0;
        } else {
            Remove(pList, static_cast<uint32_t>(i));
        }
        const int32_t iPromotion = (IS_PAWN(sCapturer.pPiece) && fLastRank) ? PROMOTION_GAIN : 0;
        rgGain[n] = rgGain[n - 1] + iSign * (iAtRisk + iPromotion);
        n++;
        iAtRisk = static_cast<int32_t>(sCapturer.uValue) + iPromotion;
        AddXRays(pos, cTarget, cLastLeft, rgList);
        uSide = FLIP(uSide);
    }

    // Back up: the side that made capture i chooses between stopping before it and making it.
    for (uint32_t i = n - 1; i > 0; i--) {
        rgGain[i - 1] = (i & 1) ? std::min(rgGain[i - 1], rgGain[i]) : std::max(rgGain[i - 1], rgGain[i]);
    }
    return rgGain[0];
}
