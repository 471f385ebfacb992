// The position cache of en-prise and trapped pieces.
//
// Until the cache table exists, reports are dropped and every query answers
// as for a position that was never reported.
#include "search/poshash.h"

void InitializePositionHashSystem() {}
void CleanupPositionHashSystem() {}

void StoreEnprisePiece(POSITION *, COOR) {}
void StoreTrappedPiece(POSITION *, COOR) {}

COOR GetEnprisePiece(POSITION *, uint32_t) { return ILLEGAL_SQUARE; }
COOR GetTrappedPiece(POSITION *, uint32_t) { return ILLEGAL_SQUARE; }
FLAG SideCanStandPat(POSITION *, uint32_t) { return TRUE; }
uint32_t ValueOfMaterialInTroubleDespiteMove(POSITION *, uint32_t) { return 0; }
uint32_t ValueOfMaterialInTroubleAfterNull(POSITION *, uint32_t) { return 0; }
