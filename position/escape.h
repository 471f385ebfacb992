// Check prediction and the generation of replies to check.
#pragma once

#include "position/board.h"
#include "position/data.h"
#include "position/generate.h"

struct LIGHTWEIGHT_SEARCHER_CONTEXT;

// Check prediction for the moves of one side in one position: the open-line
// marks of the context's ply and the king they lead to.
struct CHECK_PREDICTION {
    const POSITION *pos;
    const CHECK_LINE_MARK *pMarks;
    uint32_t uStamp;
    int32_t iKing;
};
// For moves of uMover at the context's ply.
CHECK_PREDICTION PrepareCheckPrediction(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, uint32_t uMover);
// The moves with the special flag or a promotion, and the walk beyond the
// square a piece leaves; both GIVES_CHECK (MOVE_FLAG_CHECKING) or 0.
uint32_t SpecialMoveGivesCheck(const CHECK_PREDICTION &c, MOVE mv);
uint32_t DiscoveredCheck(const CHECK_PREDICTION &c, int32_t f);

// MOVE_FLAG_CHECKING when mv, a pseudo-legal move of the prediction's side,
// will give check, else 0: direct checks from the destination, then
// discovered ones. Inline, since scoring asks it of every move of a list.
inline uint32_t PredictCheck(const CHECK_PREDICTION &c, MOVE mv) {
    if ((c.iKing & ~0x77) != 0) return 0;
    if ((mv.uMove & (MOVE_SPECIAL_BIT | MOVE_PROMOTED_BITS)) != 0) return SpecialMoveGivesCheck(c, mv);
    const PIECE p = mv.pMoved;
    const int32_t f = static_cast<int32_t>(mv.cFrom);
    const int32_t t = static_cast<int32_t>(mv.cTo);
    const VECTOR_DELTA *pToKing = &g_pVectorDelta[t - c.iKing];
    // A king gives no check of its own.
    if (!IS_KING(p) && (pToKing->bvAttack[PIECE_COLOR(p)] & (1u << PIECE_TYPE(p))) &&
        (c.pMarks[t].uStamp == c.uStamp || IS_KNIGHT(p))) {
        return MOVE_FLAG_CHECKING;
    }
    // Only a piece leaving a line to the king, and not along it, can uncover a check.
    if (c.pMarks[f].uStamp != c.uStamp || pToKing->iStep == c.pMarks[f].iTowardKing) return 0;
    return DiscoveredCheck(c, f);
}

// MOVE_FLAG_CHECKING (8) when mv, a pseudo-legal move of the side to move, will give check, else 0.
// Reads the open-line marks that GenerateMoves built at the context's ply.
uint32_t WouldGiveCheck(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv);
// Appends the replies to check of the side to move, which must be in check;
// returns the number of checkers plus EVASION_KING_MOVE per king move.
uint32_t GenerateEscapes(MOVE_STACK *pStack, const POSITION *pos);
