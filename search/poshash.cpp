// The position cache of en-prise and trapped pieces.
#include "search/poshash.h"

#include <atomic>
#include <cstring>

#include "position/data.h"
#include "system/unix.h"

POSITION_HASH_ENTRY g_PositionHash[NUM_POSITION_HASH_ENTRIES];
uint8_t g_rgPositionHashTag[NUM_POSITION_HASH_ENTRIES];
#if QUORVEL_MP
SPINLOCK g_uPositionHashLocks[NUM_POSITION_HASH_LOCKS];
#endif

// En-prise reports a side needs before it may no longer stand pat or before
// the piece counts as in trouble despite a move; one report counts after a null move.
static constexpr uint32_t ENPRISE_REPORTS_NO_STAND_PAT = 2;
static constexpr uint32_t ENPRISE_REPORTS_DESPITE_MOVE = 2;
static constexpr uint32_t ENPRISE_REPORTS_AFTER_NULL = 1;

static constexpr uint8_t NO_SQUARE = static_cast<uint8_t>(ILLEGAL_SQUARE);

static uint64_t Key(const POSITION *pos) { return PositionHashKey(SIG(pos)); }

// The one slot a position can use.
static POSITION_HASH_ENTRY *Slot(const POSITION *pos) { return &g_PositionHash[PositionHashSlotIndex(SIG(pos))]; }

// The tag byte of the slot a position can use.
static uint8_t *TagOfSlot(const POSITION *pos) { return &g_rgPositionHashTag[PositionHashSlotIndex(SIG(pos))]; }

// A query that may skip the slot: its tag says the key there is another.
// Tags change only with the key under the slot's lock; a reader without
// the lock sees the tag from before or after a store, as it would the key.
static bool CannotMatch(const POSITION *pos) {
    const uint8_t uTag = std::atomic_ref<uint8_t>(*TagOfSlot(pos)).load(std::memory_order_relaxed);
    return uTag != PositionHashTag(SIG(pos));
}

// Both key words must agree.
static bool Matches(const POSITION_HASH_ENTRY *e, const POSITION *pos) {
    uint64_t u64Key = Key(pos);
    return e->uKeyLow == static_cast<uint32_t>(u64Key) && e->uKeyHigh == static_cast<uint32_t>(u64Key >> 32);
}

#if QUORVEL_MP
// Slots whose low key bits agree share one of the locks.
static SPINLOCK *LockOf(const POSITION *pos) {
    return &g_uPositionHashLocks[static_cast<uint32_t>(Key(pos)) & POSITION_HASH_LOCK_MASK];
}
#endif

static void LockSlot([[maybe_unused]] const POSITION *pos) {
#if QUORVEL_MP
    AcquireSpinLock(LockOf(pos));
#endif
}

// Releases the lock that LockSlot took.
static void UnlockSlot([[maybe_unused]] const POSITION *pos) {
#if QUORVEL_MP
    ReleaseSpinLock(LockOf(pos));
#endif
}

// The material value of whatever stands on a square (0 for none or off the board).
static uint32_t ValueOn(const POSITION *pos, COOR c) {
    if (!IS_ON_BOARD(c)) return 0;
    return g_PieceData[PIECE_TYPE(pos->rgSquare[c].pPiece)].uValue;
}

// Leaves a slot with no reports for either side.
static void ClearReports(POSITION_HASH_ENTRY *e) {
    for (uint32_t u = 0; u < 2; u++) {
        e->cEnprise[u] = NO_SQUARE;
        e->cTrapped[u] = NO_SQUARE;
        e->uEnpriseCount[u] = 0;
    }
}

// Takes the slot over for pos, wiping what another position left there.
static void Claim(POSITION_HASH_ENTRY *e, const POSITION *pos) {
    uint64_t u64Key = Key(pos);
    e->uKeyLow = static_cast<uint32_t>(u64Key);
    e->uKeyHigh = static_cast<uint32_t>(u64Key >> 32);
    std::atomic_ref<uint8_t>(*TagOfSlot(pos)).store(PositionHashTag(SIG(pos)), std::memory_order_relaxed);
    ClearReports(e);
}

// Empty slots hold no square, so a position whose key happens to be 0 finds
// nothing reported rather than a8.
void InitializePositionHashSystem() {
    SystemAdviseHugePages(g_PositionHash, sizeof(g_PositionHash));
    for (POSITION_HASH_ENTRY &e : g_PositionHash) {
        e.uKeyLow = 0;
        e.uKeyHigh = 0;
        ClearReports(&e);
    }
    // Key 0 has tag 0.
    memset(g_rgPositionHashTag, 0, sizeof(g_rgPositionHashTag));
#if QUORVEL_MP
    memset(g_uPositionHashLocks, 0, sizeof(g_uPositionHashLocks));
#endif
}

// The table is static: nothing to release.
void CleanupPositionHashSystem() {}

// Only a piece on a board square can be reported.
static bool IsReportable(const POSITION *pos, COOR cSquare) {
    return IS_ON_BOARD(cSquare) && IS_OCCUPIED(pos->rgSquare[cSquare].pPiece);
}

// Records the piece on cSquare as en prise, counting reports per position.
void StoreEnprisePiece(const POSITION *pos, COOR cSquare) {
    if (!IsReportable(pos, cSquare)) return;
    uint32_t uColor = PIECE_COLOR(pos->rgSquare[cSquare].pPiece);
    POSITION_HASH_ENTRY *e = Slot(pos);
    LockSlot(pos);
    if (Matches(e, pos)) {
        e->uEnpriseCount[uColor] = static_cast<uint8_t>(e->uEnpriseCount[uColor] + 1);
    } else {
        Claim(e, pos);
        e->uEnpriseCount[uColor] = 1;
    }
    e->cEnprise[uColor] = static_cast<uint8_t>(cSquare);
    UnlockSlot(pos);
}

// Records the piece on cSquare as trapped.
void StoreTrappedPiece(const POSITION *pos, COOR cSquare) {
    if (!IsReportable(pos, cSquare)) return;
    uint32_t uColor = PIECE_COLOR(pos->rgSquare[cSquare].pPiece);
    POSITION_HASH_ENTRY *e = Slot(pos);
    LockSlot(pos);
    if (!Matches(e, pos)) Claim(e, pos);
    e->cTrapped[uColor] = static_cast<uint8_t>(cSquare);
    UnlockSlot(pos);
}

// What a query reads from a matching entry, copied out under the lock.
struct POSITION_REPORT {
    bool fMatch;
    COOR cEnprise;
    uint32_t uEnpriseCount;
    COOR cTrapped;
    uint32_t uEnpriseValue;
    uint32_t uTrappedValue;
};

// Copies one side's reports, and the values of their pieces, out under the lock.
static POSITION_REPORT ReadReport(const POSITION *pos, uint32_t uColor) {
    POSITION_REPORT r = {false, ILLEGAL_SQUARE, 0, ILLEGAL_SQUARE, 0, 0};
    if (CannotMatch(pos)) return r;
    uColor &= 1;
    POSITION_HASH_ENTRY *e = Slot(pos);
    LockSlot(pos);
    if (Matches(e, pos)) {
        r.fMatch = true;
        r.cEnprise = e->cEnprise[uColor];
        r.uEnpriseCount = e->uEnpriseCount[uColor];
        r.cTrapped = e->cTrapped[uColor];
        r.uEnpriseValue = ValueOn(pos, r.cEnprise);
        r.uTrappedValue = ValueOn(pos, r.cTrapped);
    }
    UnlockSlot(pos);
    return r;
}

// The side's last en-prise piece in this position, or ILLEGAL_SQUARE.
COOR GetEnprisePiece(const POSITION *pos, uint32_t uColor) { return ReadReport(pos, uColor).cEnprise; }

// The side's last trapped piece in this position, or ILLEGAL_SQUARE.
COOR GetTrappedPiece(const POSITION *pos, uint32_t uColor) { return ReadReport(pos, uColor).cTrapped; }

// A side with a trapped piece, or a piece found en prise twice, may not stand pat.
FLAG SideCanStandPat(const POSITION *pos, uint32_t uColor) {
    POSITION_REPORT r = ReadReport(pos, uColor);
    if (!r.fMatch) return TRUE;
    return (r.cTrapped == ILLEGAL_SQUARE && r.uEnpriseCount < ENPRISE_REPORTS_NO_STAND_PAT) ? TRUE : FALSE;
}

// The larger of the trapped piece and a piece reported en prise often enough.
static uint32_t MaterialInTrouble(const POSITION *pos, uint32_t uColor, uint32_t uEnpriseReports) {
    POSITION_REPORT r = ReadReport(pos, uColor);
    if (!r.fMatch) return 0;
    uint32_t uEnprise = (r.uEnpriseCount >= uEnpriseReports) ? r.uEnpriseValue : 0;
    return (uEnprise > r.uTrappedValue) ? uEnprise : r.uTrappedValue;
}

// The material a side stands to lose even when it moves.
uint32_t ValueOfMaterialInTroubleDespiteMove(const POSITION *pos, uint32_t uColor) {
    return MaterialInTrouble(pos, uColor, ENPRISE_REPORTS_DESPITE_MOVE);
}

// The material a side stands to lose when it passes.
uint32_t ValueOfMaterialInTroubleAfterNull(const POSITION *pos, uint32_t uColor) {
    return MaterialInTrouble(pos, uColor, ENPRISE_REPORTS_AFTER_NULL);
}
