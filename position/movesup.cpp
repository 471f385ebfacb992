// The piece primitives on their own, for code that edits a position one man at a time.
#include "position/movesup.h"

// The primitives with signatures, then without (as the take-back uses them).
void SlidePiece(POSITION *pos, COOR cFrom, COOR cTo) { MovePieceOnBoard<true>(pos, cFrom, cTo); }
void SlidePawn(POSITION *pos, COOR cFrom, COOR cTo) { MovePawnOnBoard<true>(pos, cFrom, cTo); }
PIECE LiftPiece(POSITION *pos, COOR c) { return LiftFromBoard<true>(pos, c); }
void PlacePiece(POSITION *pos, COOR c, PIECE p) { PlaceOnBoard<true>(pos, c, p); }
void SlidePieceWithoutSigs(POSITION *pos, COOR cFrom, COOR cTo) { MovePieceOnBoard<false>(pos, cFrom, cTo); }
void SlidePawnWithoutSigs(POSITION *pos, COOR cFrom, COOR cTo) { MovePawnOnBoard<false>(pos, cFrom, cTo); }
PIECE LiftPieceWithoutSigs(POSITION *pos, COOR c) { return LiftFromBoard<false>(pos, c); }
void PlacePieceWithoutSigs(POSITION *pos, COOR c, PIECE p) { PlaceOnBoard<false>(pos, c, p); }

// The ply records end at the last ply: nothing is saved there.
void SaveCurrentPositionHistoryInContext(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    if (ctx->uPly < MAX_PLY_PER_SEARCH) SavePositionHistory(&ctx->rgPlyInfo[ctx->uPly], &ctx->sPosition);
}
