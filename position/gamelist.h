// The official game: root position, move list, header and PGN.
#pragma once

#include "position/board.h"

POSITION *GetRootPosition();
FLAG SetRootPosition(const char *szFen);
FLAG OfficiallyMakeMove(MOVE mv, int32_t iScore);
void MakeStatusLine();
void SetMyName();
void DumpPgn();
// TRUE when a position of the game's reversible tail has this signature.
FLAG DoesSigAppearInOfficialGameList(uint64_t u64Sig);
