// Moves in coordinate notation.
#include "position/ics.h"

MOVE ParseMoveIcs(const char *, const POSITION *) { return NULLMOVE; }
const char *MoveToIcs(MOVE) { return ""; }
