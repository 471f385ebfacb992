// The board as text, the position dump and the full consistency check of a position.
#pragma once

#include "position/board.h"

// The framed board diagram, in a static buffer that the next call overwrites.
const char *DrawTextBoardFromPosition(const POSITION *pos);
// Prints the position's FEN and diagram (only the FEN, as a comment line, under xboard).
void DumpPosition(const POSITION *pos);
// TRUE when every invariant of the position holds. On the first failure:
// FALSE when fQuiet is set, else the fatal-error report.
FLAG VerifyPositionConsistency(const POSITION *pos, FLAG fQuiet);
// TRUE when both positions agree in signatures, state and board (both are then checked in full).
FLAG PositionsAreEquivalent(const POSITION *pos1, const POSITION *pos2);
