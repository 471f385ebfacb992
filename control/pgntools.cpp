// Tools that turn PGN files into a best-move suite and a piece-square table.
// Both read the file game by game, replay each game into the official game
// and walk its move records; the official game holds the last game after them.
#include "control/pgntools.h"

#include <cstdio>
#include <sys/types.h>

#include "control/main.h"
#include "position/fen.h"
#include "position/gamelist.h"
#include "position/pgn.h"
#include "position/san.h"
#include "search/context.h"
#include "search/dynamic.h"
#include "search/hash.h"
#include "search/iterate.h"
#include "search/root.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"
#if QUORVEL_MP
#include "parallel/split.h"
#endif

double g_dBestMoveSearchSeconds = BESTMOVE_SEARCH_SECONDS;

// The positions "bestmove" searches and the moves "psqt" counts, by the move
// number of the side that moved.
static constexpr uint32_t BESTMOVE_FIRST_NUMBER = 21;
static constexpr uint32_t BESTMOVE_LAST_NUMBER = 59;
static constexpr uint32_t PSQT_FIRST_NUMBER = 11;
static constexpr uint32_t PSQT_LAST_NUMBER = 49;

// The input and the timers are looked at every this many nodes (plus one).
static constexpr uint32_t BESTMOVE_NODE_MASK = 4095;

// The table: one row per piece code from BLACK_PAWN to WHITE_KING, one column
// per 0x88 index; the largest count prints as this, and a line holds 16 values.
static constexpr uint32_t PSQT_PIECES = WHITE_KING - BLACK_PAWN + 1;
static constexpr uint32_t PSQT_SQUARES = 128;
static constexpr double PSQT_SCALE = 1000.0;
static constexpr uint32_t PSQT_VALUES_PER_LINE = 16;

// Room for the longest SAN text a move can have.
static constexpr size_t SAN_COPY_BYTES = 16;

// The file both tools read, with its size for the progress line.
struct PGN_SOURCE {
    FILE *pFile;
    double dSize;
};

// Called with each game text that replayed into the official game.
typedef void (*REPLAYED_GAME_HANDLER)(const char *szGame, void *pContext);

// The common start of both tools: the name, the file and its size; FALSE
// after the error line. Only a regular file is read: the reader seeks in it,
// and a device such as /dev/zero would never give it a line end.
static bool OpenPgnSource(uint32_t argc, char *argv[], PGN_SOURCE *pSource) {
    if (argc < 2) {
        Trace("Error (missing filename)\n");
        return false;
    }
    const char *szName = argv[1];
    if (!SystemDoesFileExist(szName)) {
        Trace("LearnPsqtFromPgn: file \"%s\" doesn't exist.\n", szName);
        return false;
    }
    uint64_t u64Bytes = 0;
    OPEN_FAILURE eFailure = OPEN_OK;
    pSource->pFile = SystemOpenRegularStream(szName, &u64Bytes, &eFailure);
    if (pSource->pFile == nullptr) {
        if (eFailure == OPEN_NO_STATUS) {
            Trace("Stat failed.\n");
        } else {
            Trace("LearnPsqtFromPgn: error reading file \"%s\".\n", szName);
        }
        return false;
    }
    pSource->dSize = static_cast<double>(u64Bytes);
    return true;
}

// The share of the file read so far, on standard output only, so that the
// log does not fill with it.
static void ShowProgress(const PGN_SOURCE *pSource) {
    const off_t lPosition = ftello(pSource->pFile);
    double dPercent = 100.0;
    if (pSource->dSize > 0 && lPosition >= 0) dPercent = static_cast<double>(lPosition) / pSource->dSize * 100.0;
    printf("(%5.2f%% done)\r", dPercent);
    fflush(stdout);
}

// Replays each game of the file in turn and hands those that replayed whole
// to the handler; a game that cannot be replayed has printed its error line.
// fStopOnExit leaves the file unfinished once the program is to end.
static void ForEachReplayedGame(PGN_SOURCE *pSource, REPLAYED_GAME_HANDLER pfnGame, void *pContext,
                                bool fStopOnExit) {
    while (char *szGame = ReadNextGameFromPgnFile(pSource->pFile)) {
        ShowProgress(pSource);
        if (LoadPgn(szGame) == TRUE) pfnGame(szGame, pContext);
        SystemFreeMemory(szGame);
        if (fStopOnExit && AtomicRead(&g_fExitProgram)) break;
    }
    fclose(pSource->pFile);
    pSource->pFile = nullptr;
}

// The official game's records in order; nullptr after the last.
static const GAME_MOVE *NextRecord(const GAME_MOVE *pMove) {
    const LIST_LINKS *pHead = &g_GameData.sMoveList;
    const LIST_LINKS *p = (pMove == nullptr) ? pHead->pNext : pMove->sLinks.pNext;
    // A zeroed head has no links and counts as an empty list.
    if (p == nullptr || p == pHead) return nullptr;
    return CONTAINING_STRUCT(const_cast<LIST_LINKS *>(p), GAME_MOVE, sLinks);
}

// ------------------------------------------------------------------------
// "bestmove"

// What is kept of a record while the official game is borrowed for the searches.
struct BESTMOVE_RECORD {
    char szFen[FEN_BUFFER_BYTES];
    char szSan[SAN_COPY_BYTES];
};

struct BESTMOVE_RUN {
    SEARCHER_THREAD_CONTEXT *ctx;
};

// The limits, flags and tables of a new search, as thinking prepares them,
// but with a fixed time and no depth limit worth the name.
static void PrepareBestMoveSearch(SEARCHER_THREAD_CONTEXT *ctx, POSITION *pos) {
    InitializeSearcherContext(pos, ctx);
    AtomicWrite(&g_MoveTimer.bvFlags, 0);
    g_Options.fPonderingNow = FALSE;
    g_Options.fThinkingNow = TRUE;
    g_Options.fPredictedMovePlayed = FALSE;
    MaintainDynamicMoveOrdering();
    DirtyHashTable();
    AtomicWrite(&g_MoveTimer.uNodeCheckMask, BESTMOVE_NODE_MASK);
    const double dStart = SystemTimeStamp();
    AtomicWriteTime(&g_MoveTimer.dStartTime, dStart);
    AtomicWriteTime(&g_MoveTimer.dSoftTimeLimit, dStart + g_dBestMoveSearchSeconds);
    AtomicWriteTime(&g_MoveTimer.dHardTimeLimit, dStart + g_dBestMoveSearchSeconds);
    g_Options.uSearchDepthLimit = BESTMOVE_DEPTH_LIMIT;
#if QUORVEL_MP
    ClearHelperThreadIdleness();
#endif
}

// The engine's choice: the first move of the root line. A pass stopped before
// any move raised alpha has cleared that line, and the root move, which is
// the same move whenever the line has one, stands in for it.
static MOVE ChosenMove(const SEARCHER_THREAD_CONTEXT *ctx) {
    const MOVE mv = ctx->rgPlyInfo[0].PV[0];
    return (mv.uMove != NULLMOVE_WORD) ? mv : ctx->mvRootMove;
}

// Searches one position and prints its three suite lines, unless it has no
// legal move. The position becomes the official game for the search, as
// "setboard" would make it when the suite is run: the moves of the game read
// back from the PGN, those after this position among them, are no history
// that the search may find repetitions in, and helper threads that rebuild a
// split node from the official root start from this position.
static void SearchRecord(SEARCHER_THREAD_CONTEXT *ctx, const BESTMOVE_RECORD *pRecord) {
    POSITION sScratch;
    if (FenToPosition(&sScratch, pRecord->szFen) != TRUE) return;
    if (SetRootPosition(pRecord->szFen) != TRUE) return;
    PrepareBestMoveSearch(ctx, &sScratch);
    if (Iterate(ctx) != GAME_END_NONE) return;
    const char *szSolution = MoveToSan(ChosenMove(ctx), &sScratch);
    Trace("setboard %s\n", pRecord->szFen);
    Trace("gmmove %s\n", pRecord->szSan);
    Trace("solution %s\n", (szSolution != nullptr) ? szSolution : "");
}

// The records numbered 21 to 59 of the replayed game, searched in order; the
// game is replayed again afterwards so that the official game holds it.
static void SearchGamePositions(const char *szGame, void *pContext) {
    const BESTMOVE_RUN *pRun = static_cast<const BESTMOVE_RUN *>(pContext);
    uint32_t uCount = 0;
    for (const GAME_MOVE *p = NextRecord(nullptr); p != nullptr; p = NextRecord(p)) {
        if (p->uNumber >= BESTMOVE_FIRST_NUMBER && p->uNumber <= BESTMOVE_LAST_NUMBER) uCount++;
    }
    if (uCount == 0) return;

    auto *rgRecord = static_cast<BESTMOVE_RECORD *>(SystemAllocateMemory(uCount * sizeof(BESTMOVE_RECORD)));
    uint32_t n = 0;
    for (const GAME_MOVE *p = NextRecord(nullptr); p != nullptr && n < uCount; p = NextRecord(p)) {
        if (p->uNumber < BESTMOVE_FIRST_NUMBER || p->uNumber > BESTMOVE_LAST_NUMBER) continue;
        snprintf(rgRecord[n].szFen, sizeof(rgRecord[n].szFen), "%s", (p->szFenBeforeMove != nullptr) ? p->szFenBeforeMove : "");
        snprintf(rgRecord[n].szSan, sizeof(rgRecord[n].szSan), "%s", (p->szMoveInSan != nullptr) ? p->szMoveInSan : "");
        n++;
    }
    for (uint32_t u = 0; u < n; u++) {
        if (AtomicRead(&g_fExitProgram)) break;
        SearchRecord(pRun->ctx, &rgRecord[u]);
    }
    SystemFreeMemory(rgRecord);
    LoadPgn(szGame);
}

COMMAND(GeneratePositionAndBestMoveSuite) {
    (void)szInput;
    (void)pos;
    PGN_SOURCE sSource;
    if (!OpenPgnSource(argc, argv, &sSource)) return;

    // Step 1. No thinking lines; one context for every search.
    const FLAG fPostLines = g_Options.fPostLines;
    g_Options.fPostLines = FALSE;
    BESTMOVE_RUN sRun;
    sRun.ctx = static_cast<SEARCHER_THREAD_CONTEXT *>(SystemAllocateMemory(sizeof(SEARCHER_THREAD_CONTEXT)));

    // Steps 2 and 3. Searching reads input: once "quit" has come, the rest of
    // the file is left unread rather than searched in stopped searches.
    ForEachReplayedGame(&sSource, SearchGamePositions, &sRun, true);

    SystemFreeMemory(sRun.ctx);
    g_Options.fPostLines = fPostLines;
}

// ------------------------------------------------------------------------
// "psqt"

static uint64_t s_rgPsqtCount[PSQT_PIECES][PSQT_SQUARES];

// Each quiet move numbered 11 to 49 counts for its piece on its destination;
// castling counts for the king, a quiet promotion for the pawn.
static void CountGameMoves(const char *szGame, void *pContext) {
    (void)szGame;
    (void)pContext;
    for (const GAME_MOVE *p = NextRecord(nullptr); p != nullptr; p = NextRecord(p)) {
        if (p->uNumber < PSQT_FIRST_NUMBER || p->uNumber > PSQT_LAST_NUMBER) continue;
        const MOVE mv = p->mv;
        if (!IS_EMPTY(mv.pCaptured)) continue;
        if (mv.pMoved < BLACK_PAWN || mv.pMoved > WHITE_KING || mv.cTo >= PSQT_SQUARES) continue;
        s_rgPsqtCount[mv.pMoved - BLACK_PAWN][mv.cTo]++;
    }
}

// A count scaled so that the largest prints as 1000 (999 where the
// reciprocal of the largest rounds down); with nothing counted, 0.
static uint32_t ScaledCount(uint64_t u64Count, uint64_t u64Max) {
    if (u64Max == 0) return 0;
    const double dReciprocal = 1.0 / static_cast<double>(u64Max);
    const double dShare = static_cast<double>(u64Count) * dReciprocal;
    return static_cast<uint32_t>(dShare * PSQT_SCALE);
}

// The counts as a source declaration, one block of 128 values per piece.
static void PrintPsqtTable() {
    uint64_t u64Max = 0;
    for (const auto &rgRow : s_rgPsqtCount) {
        for (uint64_t u64 : rgRow) {
            if (u64 > u64Max) u64Max = u64;
        }
    }
    Trace("ULONG g_PSQT[%u][%u] = {\n", PSQT_PIECES, PSQT_SQUARES);
    for (uint32_t uRow = 0; uRow < PSQT_PIECES; uRow++) {
        const PIECE p = static_cast<PIECE>(uRow + BLACK_PAWN);
        Trace("// Piece 0x%x (%s)\n", p, PieceAbbrev(p));
        Trace("{\n");
        for (uint32_t c = 0; c < PSQT_SQUARES; c++) {
            if (c % PSQT_VALUES_PER_LINE == 0) Trace("\n");
            Trace("%4u,", ScaledCount(s_rgPsqtCount[uRow][c], u64Max));
        }
        Trace("},\n");
    }
    Trace("};\n");
}

COMMAND(LearnPsqtFromPgn) {
    (void)szInput;
    (void)pos;
    PGN_SOURCE sSource;
    if (!OpenPgnSource(argc, argv, &sSource)) return;
    for (auto &rgRow : s_rgPsqtCount) {
        for (uint64_t &u64 : rgRow) u64 = 0;
    }
    ForEachReplayedGame(&sSource, CountGameMoves, nullptr, false);
    PrintPsqtTable();
}
