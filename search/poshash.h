// The position cache of en-prise and trapped pieces.
#pragma once

#include "position/board.h"
#include "system/types.h"

void InitializePositionHashSystem();
void CleanupPositionHashSystem();

// Reports the piece on a square as en prise, or as trapped, in this position.
void StoreEnprisePiece(POSITION *pos, COOR c);
void StoreTrappedPiece(POSITION *pos, COOR c);

// What was reported for one colour in this position (ILLEGAL_SQUARE: nothing).
COOR GetEnprisePiece(POSITION *pos, uint32_t uColor);
COOR GetTrappedPiece(POSITION *pos, uint32_t uColor);
FLAG SideCanStandPat(POSITION *pos, uint32_t uColor);
uint32_t ValueOfMaterialInTroubleDespiteMove(POSITION *pos, uint32_t uColor);
uint32_t ValueOfMaterialInTroubleAfterNull(POSITION *pos, uint32_t uColor);
