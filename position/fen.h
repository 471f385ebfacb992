// FEN and EPD positions.
#pragma once

#include "position/board.h"

FLAG LooksLikeFen(const char *szFen);
FLAG FenToPosition(POSITION *pos, const char *szFen);
char *PositionToFen(const POSITION *pos);
