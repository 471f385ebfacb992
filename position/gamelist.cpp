// The official game: the only place where a move becomes part of the game
// or is taken back. Searching threads read the move list (repetitions) and
// the root without a lock, so both change only on the main thread while no
// helper searches.
#include "position/gamelist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/main.h"
#include "position/dump.h"
#include "position/fen.h"
#include "position/generate.h"
#include "position/ics.h"
#include "position/move.h"
#include "position/piece.h"
#include "position/san.h"
#include "search/context.h"
#include "system/lock.h"
#include "system/unix.h"
#include "system/util.h"

GAME_DATA g_GameData;
GAME_MOVE g_MovePool[MOVE_POOL_SLOTS];
uint32_t g_uMoveNumber[2] = {1, 1};
uint32_t g_uToMove = WHITE;

static POSITION g_RootPosition;

// Where a record's probe of the pool may start, and how many slots it tries.
static constexpr uint32_t POOL_PROBE_STARTS = 241;
static constexpr uint32_t POOL_PROBES = 15;
static constexpr size_t CLEANUP_STRING_BYTES = 256;
static constexpr size_t STATUS_LINE_BYTES = 64;
// A SAN text and its check or mate mark.
static constexpr size_t RECORDED_SAN_BYTES = 24;
static const char ILLEGAL_SAN[] = "ILLEGAL";

static const char *MY_NAME = "quorvel";

// Legality of an official move is tested on this copy of the root; the
// context is built once and then only given each new root.
static LIGHTWEIGHT_SEARCHER_CONTEXT s_OfficialContext;
static bool s_fOfficialContextReady = false;

// The legality context, holding a copy of the root at ply 0.
static LIGHTWEIGHT_SEARCHER_CONTEXT *OfficialContext() {
    LIGHTWEIGHT_SEARCHER_CONTEXT *ctx = &s_OfficialContext;
    if (!s_fOfficialContextReady) {
        InitializeLightweightSearcherContext(nullptr, ctx);
        s_fOfficialContextReady = true;
    }
    ctx->sPosition = g_RootPosition;
    ctx->uPly = 0;
    ctx->uPositional = INITIAL_POSITIONAL_ESTIMATE;
    return ctx;
}

// The position set at start-up, before the banner and the log exist, is not printed.
static bool s_fRootSetBefore = false;

// The official root position.
POSITION *GetRootPosition() { return &g_RootPosition; }

// A zeroed game has no list head yet.
static bool IsListReady() { return g_GameData.sMoveList.pNext != nullptr; }

// No move has been played.
static bool IsGameEmpty() { return !IsListReady() || IsListEmpty(&g_GameData.sMoveList); }

// Pool slots and heap records are told apart by their address.
static bool IsPoolSlot(const GAME_MOVE *pMove) {
    return pMove >= &g_MovePool[0] && pMove < &g_MovePool[MOVE_POOL_SLOTS];
}

// Frees an owned text and forgets it.
static void FreeText(char **psz) {
    if (*psz != nullptr) SystemFreeMemory(*psz);
    *psz = nullptr;
}

// Replaces an owned text with a copy (or with nothing).
static void ReplaceText(char **psz, const char *szNew) {
    FreeText(psz);
    if (szNew != nullptr) *psz = SystemStrDup(szNew);
}

// Frees a record's texts, then gives the slot back or frees the record.
void FreeGameMove(GAME_MOVE *pMove) {
    FreeText(&pMove->szMoveInSan);
    FreeText(&pMove->szMoveInIcs);
    FreeText(&pMove->szFenBeforeMove);
    if (IsPoolSlot(pMove)) {
        AtomicWrite(&pMove->fInUse, 0);
    } else {
        SystemFreeMemory(pMove);
    }
}

// Every record and header text freed, the whole game zeroed.
void FreeGameList() {
    if (IsListReady()) {
        while (LIST_LINKS *p = RemoveHeadList(&g_GameData.sMoveList)) {
            FreeGameMove(CONTAINING_STRUCT(p, GAME_MOVE, sLinks));
        }
    }
    GAME_HEADER *h = &g_GameData.sHeader;
    FreeText(&h->szGameDescription);
    FreeText(&h->szLocation);
    for (GAME_PLAYER &player : h->sPlayer) {
        FreeText(&player.szName);
        FreeText(&player.szDescription);
    }
    FreeText(&h->szResultComment);
    FreeText(&h->szInitialFen);
    memset(&g_GameData, 0, sizeof(g_GameData));
}

// An empty game with nothing in the pool, white to move and no result.
static void StartEmptyGame() {
    FreeGameList();
    memset(g_MovePool, 0, sizeof(g_MovePool));
    g_uMoveNumber[BLACK] = g_uMoveNumber[WHITE] = 1;
    InitializeListHead(&g_GameData.sMoveList);
    g_GameData.sHeader.iResult = RESULT_NONE;
    g_uToMove = WHITE;
}

// An empty game; the root position stays.
void ResetGameList() { StartEmptyGame(); }

// A new game from a FEN text; a refused text changes nothing.
FLAG SetRootPosition(const char *szFen) {
    // Step 1. A refused text changes nothing.
    POSITION sScratch;
    if (FenToPosition(&sScratch, szFen) != TRUE) return FALSE;
    g_RootPosition = sScratch;

    // Step 2. A new game; the caller names the players again.
    StartEmptyGame();
    g_uToMove = g_RootPosition.uToMove;

    // Step 3. Only the exact standard text counts as the standard start.
    if (strcmp(szFen, STARTING_POSITION_IN_FEN) != 0) g_GameData.sHeader.szInitialFen = SystemStrDup(szFen);

    // Step 4.
    if (g_Options.fPostLines && s_fRootSetBefore) DumpPosition(&g_RootPosition);
    s_fRootSetBefore = true;
    return TRUE;
}

// A pool slot, or a record of its own when the probed slots are taken.
static GAME_MOVE *TakeMoveRecord() {
    const uint32_t uStart = static_cast<uint32_t>(rand()) % POOL_PROBE_STARTS;
    for (uint32_t u = uStart; u < uStart + POOL_PROBES; u++) {
        GAME_MOVE *pSlot = &g_MovePool[u];
        if (AtomicRead(&pSlot->fInUse) == 0 && LockIncrement(&pSlot->fInUse) == 1) return pSlot;
    }
    GAME_MOVE *pMove = static_cast<GAME_MOVE *>(SystemAllocateMemory(sizeof(GAME_MOVE)));
    return pMove;
}

// "+" when the move just made on the context gives check, "#" when it mates, else "".
static const char *CheckMarkAfterMove(LIGHTWEIGHT_SEARCHER_CONTEXT *ctx) {
    const POSITION *pos = &ctx->sPosition;
    if (InCheck(pos, pos->uToMove) != TRUE) return "";
    GenerateMoves(ctx, NULLMOVE, GENERATE_ESCAPES);
    const MOVE_STACK *pStack = &ctx->sMoveStack;
    const uint32_t uPly = ctx->uPly;
    for (uint32_t u = pStack->uBegin[uPly]; u < pStack->uEnd[uPly]; u++) {
        const MOVE mvReply = pStack->rgEntry[u].mvEntry;
        if (MakeMove(ctx, mvReply)) {
            UnmakeMove(ctx, mvReply);
            return "+";
        }
    }
    return "#";
}

// The move's SAN with the check or mate mark that the position after it calls for,
// whether or not the mover's word carried its check flag.
static char *RecordedSan(MOVE mv, LIGHTWEIGHT_SEARCHER_CONTEXT *ctxAfter) {
    MOVE mvUnmarked = mv;
    mvUnmarked.bvFlags &= ~MOVE_FLAG_CHECKING;
    const char *szSan = MoveToSan(mvUnmarked, &g_RootPosition);
    if (szSan == nullptr || strcmp(szSan, ILLEGAL_SAN) == 0) return SystemStrDup(ILLEGAL_SAN);
    char szText[RECORDED_SAN_BYTES];
    snprintf(szText, sizeof(szText), "%s%s", szSan, CheckMarkAfterMove(ctxAfter));
    return SystemStrDup(szText);
}

// The only way a move enters the game: legal on a copy of the root, then recorded.
FLAG OfficiallyMakeMove(MOVE mv, int32_t iScore) {
    // Step 1.
    const uint64_t u64SigBefore = SIG(&g_RootPosition);

    // Step 2. The move must be a legal move of the root.
    LIGHTWEIGHT_SEARCHER_CONTEXT *ctx = OfficialContext();
    if (MakeUserMove(ctx, mv) != TRUE) return FALSE;

    // Step 3.
    GAME_MOVE *pMove = TakeMoveRecord();

    // Step 4. The texts come from the root before the move.
    pMove->uNumber = g_uMoveNumber[g_uToMove]++;
    pMove->mv = mv;
    pMove->iMoveScore = iScore;
    pMove->szMoveInSan = RecordedSan(mv, ctx);
    const char *szIcs = MoveToIcs(mv);
    pMove->szMoveInIcs = SystemStrDup((szIcs != nullptr) ? szIcs : "");
    pMove->szFenBeforeMove = PositionToFen(&g_RootPosition);

    // Step 5.
    if (!IsListReady()) InitializeListHead(&g_GameData.sMoveList);
    InsertTailList(&g_GameData.sMoveList, &pMove->sLinks);
    g_uToMove = FLIP(g_uToMove);

    // Step 6.
    pMove->u64SigAfterMove = SIG(&ctx->sPosition);
    pMove->u64SigBeforeMove = u64SigBefore;

    // Step 7.
    g_RootPosition = ctx->sPosition;
    VerifyPositionConsistency(&g_RootPosition, FALSE);
    return TRUE;
}

// The last record goes; the root is read back from the FEN stored before its move.
FLAG OfficiallyTakebackMove() {
    if (IsGameEmpty()) return FALSE;
    GAME_MOVE *pMove = CONTAINING_STRUCT(g_GameData.sMoveList.pPrev, GAME_MOVE, sLinks);
    RemoveEntryList(&pMove->sLinks);
    if (FenToPosition(&g_RootPosition, pMove->szFenBeforeMove) != TRUE) {
        UtilPanic(CANNOT_OFFICIALLY_TAKEBACK_MOVE, &g_RootPosition, pMove->szFenBeforeMove, nullptr, nullptr,
                  __FILE__, __LINE__);
    }
    // The side that made the move is to move again, one number back.
    const uint32_t uMover = PIECE_COLOR(pMove->mv.pMoved);
    FreeGameMove(pMove);
    VerifyPositionConsistency(&g_RootPosition, FALSE);
    if (g_uMoveNumber[uMover] > 1) g_uMoveNumber[uMover]--;
    g_uToMove = g_RootPosition.uToMove;
    // The game goes on: whatever ended it, it has no result until it ends again.
    g_GameData.sHeader.iResult = RESULT_NONE;
    FreeText(&g_GameData.sHeader.szResultComment);
    return TRUE;
}

// The n-th record from the first, or nullptr past the last.
GAME_MOVE *GetNthOfficialMoveRecord(uint32_t n) {
    if (IsGameEmpty()) return nullptr;
    LIST_LINKS *p = g_GameData.sMoveList.pNext;
    for (uint32_t u = 0; u < n && p != &g_GameData.sMoveList; u++) p = p->pNext;
    return (p == &g_GameData.sMoveList) ? nullptr : CONTAINING_STRUCT(p, GAME_MOVE, sLinks);
}

// Counts the positions with the signature after the moves back to the last
// capture or pawn move (that one included); stops at the first when fFirst.
static uint32_t CountSigInReversibleTail(uint64_t u64Sig, bool fFirst) {
    if (IsGameEmpty()) return 0;
    uint32_t uCount = 0;
    for (LIST_LINKS *p = g_GameData.sMoveList.pPrev; p != &g_GameData.sMoveList; p = p->pPrev) {
        const GAME_MOVE *pMove = CONTAINING_STRUCT(p, GAME_MOVE, sLinks);
        if (pMove->u64SigAfterMove == u64Sig) {
            uCount++;
            if (fFirst) break;
        }
        if (pMove->mv.pCaptured != 0 || IS_PAWN(pMove->mv.pMoved)) break;
    }
    return uCount;
}

// Read by searching threads while the game cannot change.
FLAG DoesSigAppearInOfficialGameList(uint64_t u64Sig) {
    return (CountSigInReversibleTail(u64Sig, true) != 0) ? TRUE : FALSE;
}

// How often the position occurred since the last irreversible move.
uint32_t CountOccurrancesOfSigInOfficialGameList(uint64_t u64Sig) { return CountSigInReversibleTail(u64Sig, false); }

// The third occurrence of the root position.
FLAG IsLegalDrawByRepetition() {
    static constexpr uint32_t REPETITIONS_FOR_DRAW = 3;
    return (CountOccurrancesOfSigInOfficialGameList(SIG(&g_RootPosition)) == REPETITIONS_FOR_DRAW) ? TRUE : FALSE;
}

// A result, and a comment when one is given.
void SetGameResultAndDescription(int32_t iResult, const char *szDescription) {
    g_GameData.sHeader.iResult = iResult;
    if (szDescription != nullptr) ReplaceText(&g_GameData.sHeader.szResultComment, szDescription);
}

// The result code of the header.
int32_t GetGameResult() { return g_GameData.sHeader.iResult; }

// The number the side's next move gets.
uint32_t GetMoveNumber(uint32_t uColor) { return g_uMoveNumber[uColor & 1]; }

// White only while the engine plays white; black in every other mode.
uint32_t GetMyColor() { return (g_Options.eGameMode == GAME_MODE_ENGINE_WHITE) ? WHITE : BLACK; }

// The colour the engine does not play.
uint32_t GetOpponentsColor() { return FLIP(GetMyColor()); }

// The two player records change places when the engine changes sides.
void TellGamelistThatIPlayColor(uint32_t uColor) {
    if ((uColor & 1) == GetMyColor()) return;
    GAME_PLAYER sSwap = g_GameData.sHeader.sPlayer[WHITE];
    g_GameData.sHeader.sPlayer[WHITE] = g_GameData.sHeader.sPlayer[BLACK];
    g_GameData.sHeader.sPlayer[BLACK] = sSwap;
}

// The engine's own player record.
void SetMyName() {
    GAME_PLAYER *pMe = &g_GameData.sHeader.sPlayer[GetMyColor()];
    ReplaceText(&pMe->szName, MY_NAME);
    char szDescription[STATUS_LINE_BYTES];
    snprintf(szDescription, sizeof(szDescription), "Ver: %s Build Time: %s %s", QUORVEL_VERSION, __TIME__,
             __DATE__);
    ReplaceText(&pMe->szDescription, szDescription);
    pMe->fIsComputer = TRUE;
}

// The name of the player the engine faces.
void SetOpponentsName(const char *szName) {
    ReplaceText(&g_GameData.sHeader.sPlayer[GetOpponentsColor()].szName, szName);
}

// The engine's rating.
void SetMyRating(uint32_t uRating) { g_GameData.sHeader.sPlayer[GetMyColor()].uRating = uRating; }

// The opponent's rating.
void SetOpponentsRating(uint32_t uRating) { g_GameData.sHeader.sPlayer[GetOpponentsColor()].uRating = uRating; }

// The moves in two columns, white then black.
void DumpGameList() {
    Trace("\twhite\tblack\n\t-----\t-----\n");
    if (!IsGameEmpty()) {
        for (LIST_LINKS *p = g_GameData.sMoveList.pNext; p != &g_GameData.sMoveList; p = p->pNext) {
            const GAME_MOVE *pMove = CONTAINING_STRUCT(p, GAME_MOVE, sLinks);
            if (IS_WHITE_PIECE(pMove->mv.pMoved)) {
                Trace("%2u.\t%s\t", pMove->uNumber, pMove->szMoveInSan);
            } else {
                Trace("%s\n", pMove->szMoveInSan);
            }
        }
    }
    Trace("\n");
}

// The console prompt: side to move, move number and any predicted move.
void MakeStatusLine() {
    if (!g_Options.fStatusLine || g_Options.fXboard) return;
    char szStart[STATUS_LINE_BYTES] = "_";
    if (g_Options.fPonderingNow == TRUE && g_Options.mvMoveToPonder.uMove != NULLMOVE_WORD) {
        const char *szSan = MoveToSan(g_Options.mvMoveToPonder, &g_RootPosition);
        snprintf(szStart, sizeof(szStart), "_[pondering %s] ", (szSan != nullptr) ? szSan : "");
    }
    char szLine[2 * STATUS_LINE_BYTES];
    snprintf(szLine, sizeof(szLine), "%s%s(move %u)_", szStart, (g_uToMove == WHITE) ? "white" : "black",
             g_uMoveNumber[g_uToMove & 1]);
    Trace("%s\n", szLine);
}

// Keeps letters, digits, blanks and a few marks.
const char *CleanupString(const char *sz) {
    static char s_szClean[CLEANUP_STRING_BYTES];
    static const char KEPT_MARKS[] = "-.,()";
    size_t n = 0;
    const char *p = sz;
    while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) p++;
    for (; *p != '\0' && n < sizeof(s_szClean) - 1; p++) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (isalnum(ch) || ch == ' ' || strchr(KEPT_MARKS, ch) != nullptr) s_szClean[n++] = *p;
    }
    s_szClean[n] = '\0';
    return s_szClean;
}
