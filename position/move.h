// Making and unmaking moves.
#pragma once

#include "position/board.h"
#include "position/dump.h"

struct LIGHTWEIGHT_SEARCHER_CONTEXT;

// The rights that survive a move touching each square.
extern const uint32_t g_uCastleMask[128];

// Plays a generated move (or the null move) on the context's position and
// raises its ply; FALSE, with the position as it was, when the move leaves the
// mover's king attacked, castles through or onto an attacked square,
// promotes a pawn of a side that already has sixteen pieces (only boards
// set up from FEN have them), or the context is at its last ply. Only generated move words may be passed:
// callers holding a move from outside find it with MakeUserMove.
FLAG MakeMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv);
// Takes back the move that MakeMove last accepted on this context.
void UnmakeMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv);
// Makes the generated move that equals mv in its low 28 bits; FALSE when there is none or it is illegal.
FLAG MakeUserMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv);
// The signature of the position after a capture or promotion, computed
// without making it (castling and double steps are not foreseen).
uint64_t SigAfterCapture(const POSITION *pos, MOVE mv);
// Prints the fields of a move word.
void DumpMove(MOVE mv);
