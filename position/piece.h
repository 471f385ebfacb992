// Attack, check and pin tests, and the plausibility test of a packed move.
#pragma once

#include "position/board.h"

// TRUE when a piece of uColor attacks square c; c's own occupant neither attacks nor blocks.
FLAG IsAttacked(COOR c, const POSITION *pos, uint32_t uColor);
// TRUE when uColor's king is attacked by the other side.
FLAG InCheck(const POSITION *pos, uint32_t uColor);
// The enemy piece that would attack the king on cKing along the line through cVacated, or ILLEGAL_SQUARE.
COOR ExposesCheck(const POSITION *pos, COOR cVacated, COOR cKing);
// As ExposesCheck, for a caller that knows the squares between the two are empty.
COOR FasterExposesCheck(const POSITION *pos, COOR cVacated, COOR cKing);
// As ExposesCheck for an en-passant capture: two squares empty, one fills.
COOR ExposesCheckEp(const POSITION *pos, COOR cVacated, COOR cAlsoVacated, COOR cOccupied, COOR cKing);
// TRUE when the move is pseudo-legal in the position and moves no pinned piece off its line.
FLAG SanityCheckMove(const POSITION *pos, MOVE mv);
