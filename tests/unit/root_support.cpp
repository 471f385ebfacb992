// Test support for the root driver.
#include "root_support.h"

#include <cstring>
#include <vector>

#include "control/input.h"
#include "position/gamelist.h"
#include "position/san.h"
#include "search/recogn.h"
#include "search/root.h"
#include "search_support.h"
#include "system/lock.h"

// Gives each test the engine's global state in a known form and drives the official game with SAN
// text. SetUp copies g_Options before changing it, and TearDown puts the copy back after it has
// reset the input queue, the search tables and the root position. The helpers share that root
// position, so PlayOfficially parses each move in the position its predecessor left.
void RootTest::SetUp() {
    m_sSavedOptions = g_Options;
    PrepareSearchTables();
    InitializeInteriorNodeRecognizers();
    ResetInputQueue();
    ASSERT_TRUE(SetRootToInitialPosition());
    g_Options.eGameMode = GAME_MODE_FORCE;
    g_Options.eClockType = CLOCK_TYPE_NONE;
    g_Options.uSearchDepthLimit = 63;
    g_Options.fPonderingNow = FALSE;
    g_Options.fThinkingNow = FALSE;
    g_Options.fPredictedMovePlayed = FALSE;
    g_Options.fXboard = FALSE;
    g_Options.fPostLines = TRUE;
    g_Options.fVerbosePosting = TRUE;
    g_Options.fStatusLine = FALSE;
    g_Options.uEngineClockSec = 600;
    g_Options.fBatchMode = FALSE;
}

void RootTest::TearDown() {
    ResetInputQueue();
    ReleaseSearchTables();
    SetRootToInitialPosition();
    g_Options = m_sSavedOptions;
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
}

MOVE SanMove(const POSITION *pos, const char *szSan) { return ParseMoveSan(szSan, pos); }

void PlayOfficially(std::initializer_list<const char *> moves) {
    for (const char *szSan : moves) {
        const MOVE mv = SanMove(GetRootPosition(), szSan);
        ASSERT_NE(mv.uMove, NULLMOVE_WORD) << szSan;
        ASSERT_EQ(OfficiallyMakeMove(mv, 0), TRUE) << szSan;
    }
}

void QueueInput(const char *szLine) {
    // The + 1 copies the terminating null too, so data() is a complete, writable C string.
    std::vector<char> text(szLine, szLine + strlen(szLine) + 1);
    PushNewInput(text.data());
}

std::string OfficialMoves() {
    std::string s;
    // The loop ends at the first null record, so a game without moves gives an empty text.
    for (uint32_t n = 0; GAME_MOVE *pMove = GetNthOfficialMoveRecord(n); n++) {
        if (!s.empty()) s += " ";
        s += pMove->szMoveInSan;
    }
    return s;
}
