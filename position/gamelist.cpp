// The official game.
#include "position/gamelist.h"

#include "position/fen.h"

static POSITION g_RootPosition;

// The official root position.
POSITION *GetRootPosition() { return &g_RootPosition; }

// A new game from a FEN text; a refused text leaves the root as it was.
FLAG SetRootPosition(const char *szFen) {
    POSITION sScratch;
    if (FenToPosition(&sScratch, szFen) != TRUE) return FALSE;
    g_RootPosition = sScratch;
    return TRUE;
}

FLAG OfficiallyMakeMove(MOVE, int32_t) { return FALSE; }
void MakeStatusLine() {}
void SetMyName() {}
void DumpPgn() {}

// No moves are recorded yet, so no earlier position can repeat.
FLAG DoesSigAppearInOfficialGameList(uint64_t) { return FALSE; }
