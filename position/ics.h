// Moves in coordinate notation (e2e4, e7e8Q), as the interface sends and receives them.
#pragma once

#include "position/board.h"

// The move named by coordinate text after shallow checks only (squares,
// owner of the moving piece, castling rights), or NULLMOVE; the official
// game still tests it in full.
MOVE ParseMoveIcs(const char *szWord, const POSITION *pos);
// The coordinate text of a move in a static buffer, or nullptr for the null
// move and for a promotion to anything but a knight, bishop, rook or queen.
const char *MoveToIcs(MOVE mv);
