// Making and unmaking moves.
#pragma once

#include "position/board.h"

void DumpMove(MOVE mv);
void DumpPosition(const POSITION *pos);
