// Moves in standard algebraic notation.
#include "position/san.h"

uint32_t LooksLikeMove(const char *) { return 0; }
MOVE ParseMoveSan(const char *, const POSITION *) { return NULLMOVE; }
const char *MoveToSan(MOVE, const POSITION *) { return ""; }
