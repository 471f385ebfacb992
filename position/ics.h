// Moves in coordinate notation.
#pragma once

#include "position/board.h"

MOVE ParseMoveIcs(const char *szWord, const POSITION *pos);
const char *MoveToIcs(MOVE mv);
