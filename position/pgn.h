// The official game as PGN, and PGN games read back into it.
#pragma once

#include <cstdio>

#include "system/types.h"

// Writes the official game as PGN through Trace.
void DumpPgn();
// The text of the next game in the file (a block the caller frees with
// SystemFreeMemory), or nullptr at the end of the file or on a read error.
char *ReadNextGameFromPgnFile(FILE *pFile);
// Replays a game text into the official game; FALSE at the first move that
// cannot be played (the moves before it stay played).
FLAG LoadPgn(const char *szGame);
