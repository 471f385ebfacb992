// Check prediction and the generation of replies to check.
#pragma once

#include "position/board.h"
#include "position/generate.h"

struct LIGHTWEIGHT_SEARCHER_CONTEXT;

// MOVE_FLAG_CHECKING (8) when mv, a pseudo-legal move of the side to move, will give check, else 0.
// Reads the open-line marks that GenerateMoves built at the context's ply.
uint32_t WouldGiveCheck(const LIGHTWEIGHT_SEARCHER_CONTEXT *ctx, MOVE mv);
// Appends the replies to check of the side to move, which must be in check;
// returns the number of checkers plus EVASION_KING_MOVE per king move.
uint32_t GenerateEscapes(MOVE_STACK *pStack, const POSITION *pos);
