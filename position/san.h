// Moves in standard algebraic notation.
#pragma once

#include "position/board.h"

// 1 for a coordinate move, 2 for a SAN move, 0 for neither.
uint32_t LooksLikeMove(const char *szWord);
MOVE ParseMoveSan(const char *szWord, const POSITION *pos);
const char *MoveToSan(MOVE mv, const POSITION *pos);
