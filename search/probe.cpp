// The glue to the endgame tablebase access code.
#include "search/probe.h"

#include <cstring>

#include "control/main.h"
#include "position/board.h"
#include "search/context.h"
#include "search/egtb.h"
#include "system/unix.h"
#include "system/util.h"

SPINLOCK g_uEgtbLock;

// Read before the lock by every probe, so it goes through AtomicRead and AtomicWrite.
static uint32_t EGTBMenCount;
static void *egtb_cache;

// No side is probed with more men than this, the king included.
static constexpr uint32_t MAX_MEN_PER_SIDE = 3;

// The access code's square number (a1 = 0, h8 = 63) of a 0x88 square.
static inline uint32_t TablebaseSquare(COOR c) { return (c & 7) + 8 * (7 - (c >> 4)); }

// Registers the path with the access code under the lock; a new cache only when tables were found.
FLAG InitializeEGTB() {
    AcquireSpinLock(&g_uEgtbLock);
    int32_t iMen = g_pEgtbAccess->pfnInitializeTb(g_Options.szEGTBPath);
    uint32_t uMen = (iMen > 0) ? static_cast<uint32_t>(iMen) : 0;
    AtomicWrite(&EGTBMenCount, uMen);
    FLAG fResult = FALSE;
    if (uMen != 0) {
        Trace("Found %d-men endgame tablebases.\n\n", iMen);
        if (egtb_cache != nullptr) SystemFreeMemory(egtb_cache);
        egtb_cache = SystemAllocateMemory(EGTB_CACHE_BYTES);
        fResult = g_pEgtbAccess->pfnTbSetCacheSize(egtb_cache, EGTB_CACHE_BYTES);
    }
    ReleaseSpinLock(&g_uEgtbLock);
    return fResult;
}

// Frees the cache at exit.
void CleanupEGTB() {
    AcquireSpinLock(&g_uEgtbLock);
    // Refuse every later probe, and take the block from the access code before it is freed: a probe
    // admitted by a stale men count still reaches the code.
    AtomicWrite(&EGTBMenCount, 0);
    if (egtb_cache != nullptr) {
        (void)g_pEgtbAccess->pfnTbSetCacheSize(nullptr, 0);
        SystemFreeMemory(egtb_cache);
    }
    egtb_cache = nullptr;
    ReleaseSpinLock(&g_uEgtbLock);
}

// Read without the lock: a stale value only admits a probe that finds no table, or refuses one.
uint32_t EgtbMenCount() { return AtomicRead(&EGTBMenCount); }

// Fills one colour's counters and square list from its pawn and piece lists, kings left out.
static void FillMaterial(const POSITION *pos, uint32_t uColor, uint32_t *puCounters, uint32_t *puSquares) {
    for (uint32_t u = 0; u < pos->uPawnCount[uColor]; u++) {
        uint32_t &uCount = puCounters[PAWN - 1];
        puSquares[EGTB_SLOTS_PER_TYPE * (PAWN - 1) + uCount] = TablebaseSquare(pos->cPawnList[uColor][u]);
        uCount++;
    }
    for (uint32_t u = 1; u < pos->uPieceCount[uColor][0]; u++) {
        COOR c = pos->cPieceList[uColor][u];
        PIECE uType = PIECE_TYPE(pos->rgSquare[c].pPiece);
        uint32_t &uCount = puCounters[uType - 1];
        puSquares[EGTB_SLOTS_PER_TYPE * (uType - 1) + uCount] = TablebaseSquare(c);
        uCount++;
    }
}

// The engine's score of a stored value: mate distances in plies from the probed position.
static int32_t ScoreFromTablebaseValue(int32_t v) {
    if (v > 0) return 2 * v - EGTB_VALUE_MATE_IN_ONE;
    if (v < 0) return 2 * v + EGTB_VALUE_MATE_IN_ONE - 1;
    return 0;
}

// Hands the position to the access code under the lock and converts the stored value.
FLAG ProbeEGTB(SEARCHER_THREAD_CONTEXT *ctx, int32_t *piScore) {
    const POSITION *pos = &ctx->sPosition;
    uint32_t uWhiteMen = pos->uPawnCount[WHITE] + pos->uPieceCount[WHITE][0];
    uint32_t uBlackMen = pos->uPawnCount[BLACK] + pos->uPieceCount[BLACK][0];
    if (uWhiteMen > MAX_MEN_PER_SIDE || uBlackMen > MAX_MEN_PER_SIDE || uWhiteMen + uBlackMen > EgtbMenCount()) {
        return FALSE;
    }
    ctx->sCounters.uEgtbProbes++;

    // Counters of white then black; no side has more than two men besides its king here.
    uint32_t uCounters[EGTB_NUM_COUNTERS];
    uint32_t uSquares[2][EGTB_SQUARE_SLOTS];
    memset(uCounters, 0, sizeof(uCounters));
    memset(uSquares, 0, sizeof(uSquares));
    FillMaterial(pos, WHITE, &uCounters[0], uSquares[WHITE]);
    FillMaterial(pos, BLACK, &uCounters[EGTB_NUM_COUNTERS / 2], uSquares[BLACK]);

    FLAG fResult = FALSE;
    AcquireSpinLock(&g_uEgtbLock);
    int32_t iTable = g_pEgtbAccess->pfnDescFindFromCounters(uCounters);
    if (iTable != 0) {
        uSquares[WHITE][EGTB_KING_SLOT] = TablebaseSquare(pos->cPieceList[WHITE][0]);
        uSquares[BLACK][EGTB_KING_SLOT] = TablebaseSquare(pos->cPieceList[BLACK][0]);
        uint32_t uSide, uFirst, fInvert;
        if (iTable > 0) {
            uSide = (pos->uToMove == WHITE) ? EGTB_WHITE_TO_MOVE : EGTB_BLACK_TO_MOVE;
            uFirst = WHITE;
            fInvert = FALSE;
        } else {
            // The table has the colours the other way round.
            iTable = -iTable;
            uSide = (pos->uToMove == BLACK) ? EGTB_WHITE_TO_MOVE : EGTB_BLACK_TO_MOVE;
            uFirst = BLACK;
            fInvert = TRUE;
        }
        EGTB_INDEX_FUN pfnIndex = nullptr;
        if (g_pEgtbAccess->pfnRegistered(iTable, uSide)) pfnIndex = g_pEgtbAccess->pfnIndCalc(iTable, uSide);
        if (pfnIndex != nullptr) {
            uint32_t uEp = IS_ON_BOARD(pos->cEpSquare) ? TablebaseSquare(pos->cEpSquare) : EGTB_NO_EP_SQUARE;
            EGTB_INDEX index = pfnIndex(uSquares[uFirst], uSquares[FLIP(uFirst)], uEp, fInvert);
            int32_t v = g_pEgtbAccess->pfnProbeTable(iTable, uSide, index);
            if (v != EGTB_VALUE_UNKNOWN) {
                *piScore = ScoreFromTablebaseValue(v);
                fResult = TRUE;
            }
        }
    }
    ReleaseSpinLock(&g_uEgtbLock);
    if (fResult) ctx->sCounters.uEgtbHits++;
    return fResult;
}
