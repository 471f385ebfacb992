// Position signatures. The keys are drawn in a fixed order from a fixed seed:
// book files store signatures, so that order is part of the book format.
#include "position/sig.h"

#include <cstring>

#include "system/mersenne.h"
#include "system/util.h"

uint64_t g_u64SigSeeds[128][14];
uint64_t g_u64PawnSigSeeds[128][2];
uint64_t g_u64CastleSigSeeds[16];
uint64_t g_u64EpSigSeeds[EP_SIG_SEEDS];

static const char *SIG_SYSTEM_NAME = "signature system";

// Bit 0 of every key stays clear: the non-pawn signature keeps the side to move there.
static constexpr uint64_t KEY_LOW_BIT = 1;

// One key from two draws: high half first, then the low half without bit 0.
static uint64_t DrawKey(uint32_t *puDraws) {
    uint32_t uHigh = randomMT();
    uint32_t uLow = randomMT();
    *puDraws ^= uHigh ^ uLow;
    return ((static_cast<uint64_t>(uHigh) << 32) | uLow) & ~KEY_LOW_BIT;
}

// Fills the key tables in their fixed order and checks the raw draws against uExpectedDraws.
uint32_t DrawSigKeys(uint32_t uExpectedDraws) {
    memset(g_u64SigSeeds, 0, sizeof(g_u64SigSeeds));
    memset(g_u64PawnSigSeeds, 0, sizeof(g_u64PawnSigSeeds));
    memset(g_u64CastleSigSeeds, 0, sizeof(g_u64CastleSigSeeds));
    memset(g_u64EpSigSeeds, 0, sizeof(g_u64EpSigSeeds));
    seedMT(SIG_KEY_SEED);

    uint32_t uDraws = 0;
    for (uint32_t u = 0; u < EP_SIG_SEEDS; u++) g_u64EpSigSeeds[u] = DrawKey(&uDraws);
    for (uint32_t s = 0; s < 128; s++) {
        for (uint32_t c = BLACK; c <= WHITE; c++) {
            g_u64PawnSigSeeds[s][c] = DrawKey(&uDraws);
            for (uint32_t p = c; p < 14; p += 2) g_u64SigSeeds[s][p] = DrawKey(&uDraws);
        }
    }
    for (uint32_t u = 0; u < 16; u++) g_u64CastleSigSeeds[u] = DrawKey(&uDraws);

    if (uDraws != uExpectedDraws) {
        UtilPanic(INITIALIZATION_FAILURE, nullptr, SIG_SYSTEM_NAME, PanicValue(uDraws), PanicValue(uExpectedDraws),
                  __FILE__, __LINE__);
    }
    return uDraws;
}

// The keys of every run, checked against the known value.
void InitializeSigSystem() { DrawSigKeys(SIG_KEY_DRAWS_CHECKSUM); }

// Non-pawn pieces, castling rights, the en-passant file and, in bit 0, the side to move.
uint64_t ComputeSig(const POSITION *pos) {
    uint64_t u64Sig = 0;
    for (COOR c = 0; c < 128; c++) {
        if (!IS_ON_BOARD(c)) continue;
        PIECE p = pos->rgSquare[c].pPiece;
        if (IS_EMPTY(p) || IS_PAWN(p)) continue;
        u64Sig ^= g_u64SigSeeds[c][p];
    }
    u64Sig ^= g_u64CastleSigSeeds[pos->bvCastleRights & CASTLE_ALL];
    u64Sig ^= g_u64EpSigSeeds[IS_ON_BOARD(pos->cEpSquare) ? FILE_OF(pos->cEpSquare) : NO_EP_SIG_SEED];
    if (pos->uToMove == WHITE) {
        u64Sig |= KEY_LOW_BIT;
    } else {
        u64Sig &= ~KEY_LOW_BIT;
    }
    return u64Sig;
}

// The pawns alone.
uint64_t ComputePawnSig(const POSITION *pos) {
    uint64_t u64Sig = 0;
    for (COOR c = 0; c < 128; c++) {
        if (!IS_ON_BOARD(c)) continue;
        PIECE p = pos->rgSquare[c].pPiece;
        if (IS_PAWN(p)) u64Sig ^= g_u64PawnSigSeeds[c][PIECE_COLOR(p)];
    }
    return u64Sig;
}
