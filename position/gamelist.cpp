// The official game.
#include "position/gamelist.h"

static POSITION g_RootPosition;

POSITION *GetRootPosition() { return &g_RootPosition; }
FLAG SetRootPosition(const char *) { return FALSE; }
FLAG OfficiallyMakeMove(MOVE, int32_t) { return FALSE; }
void MakeStatusLine() {}
void SetMyName() {}
void DumpPgn() {}
