// Static exchange evaluation and the attacker lists it works on.
#pragma once

#include "position/board.h"

// Direct attackers of one colour on one square: one per line through the
// square plus one per knight jump, so sixteen always suffice.
inline constexpr uint32_t SEE_LIST_ENTRIES = 16;

struct SEE_LIST_ENTRY {
    PIECE pPiece;
    COOR cSquare;
    uint32_t uValue;
};

struct SEE_LIST {
    uint32_t uCount;
    SEE_LIST_ENTRY rgEntry[SEE_LIST_ENTRIES];
};

// The pawns, then the pieces from the last list entry down to the king, of uColor that attack cTarget.
void GetAttacks(SEE_LIST *pList, const POSITION *pos, COOR cTarget, uint32_t uColor);
// What the mover wins (positive) or loses by mv and the best exchange on its destination.
int32_t SEE(const POSITION *pos, MOVE mv);
