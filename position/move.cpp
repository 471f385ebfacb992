// Making and unmaking moves.
#include "position/move.h"

void DumpMove(MOVE) {}
void DumpPosition(const POSITION *) {}
