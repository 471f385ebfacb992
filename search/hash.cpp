// The main transposition table.
#include "search/hash.h"

#include <cstring>

#include "control/main.h"
#include "search/context.h"
#include "search/root.h"
#include "system/unix.h"

HASH_ENTRY *g_pHashTable = nullptr;
uint32_t g_uHashTableSizeEntries = 0;
size_t g_uHashTableSizeBytes = 0;
uint32_t g_cDirty = 0;
#if QUORVEL_MP
SPINLOCK g_uHashLocks[NUM_HASH_LOCKS];
#endif

// The block the table lies in: the table starts at its first cache-line
// boundary, so that each bucket is one line.
static void *s_pHashBlock = nullptr;
static constexpr size_t CACHE_LINE_BYTES = 64;
static_assert(sizeof(HASH_ENTRY) * HASH_BUCKET_ENTRIES == CACHE_LINE_BYTES, "a bucket is one cache line");

// The largest score that is not a mate score.
static constexpr int32_t MAX_NON_MATE_SCORE = MIN_MATE_SCORE - 1;
// The largest depth an entry can hold, in quarter plies.
static constexpr uint32_t MAX_STORED_DEPTH = 0xFF;

// The generation that stores write and probes refresh to.
static uint32_t CurrentGeneration() { return AtomicRead(&g_cDirty); }

// The generation an entry was last written or matched in.
static uint32_t Generation(const HASH_ENTRY *e) { return e->bvFlags & HASH_GENERATION_MASK; }

// HASH_EXACT, HASH_LOWER_BOUND, HASH_UPPER_BOUND, or 0 for an empty slot.
static uint32_t BoundType(const HASH_ENTRY *e) { return e->bvFlags & HASH_BOUND_MASK; }

// Signatures are compared whole.
static bool HoldsSig(const HASH_ENTRY *e, uint64_t u64Sig) {
    return e->uSigLow == static_cast<uint32_t>(u64Sig) && e->uSigHigh == static_cast<uint32_t>(u64Sig >> 32);
}

// A depth in 64ths as an entry holds it.
static uint32_t QuarterPlies(uint32_t uDepth) {
    uint32_t u = uDepth / HASH_DEPTH_DIVISOR;
    return (u > MAX_STORED_DEPTH) ? MAX_STORED_DEPTH : u;
}

// Scores beyond +-32566 announce a mate.
static bool IsMateScore(int32_t iScore) { return iScore > MAX_NON_MATE_SCORE || iScore < -MAX_NON_MATE_SCORE; }

// A table smaller than one bucket is never indexed.
static bool HaveTable() { return g_pHashTable != nullptr && g_uHashTableSizeEntries >= HASH_BUCKET_ENTRIES; }

// The first entry of the bucket chosen by the signature's high half.
static uint32_t BucketIndex(uint64_t u64Sig) {
    return static_cast<uint32_t>(u64Sig >> 32) & (g_uHashTableSizeEntries - HASH_BUCKET_ENTRIES);
}

// Buckets whose numbers agree modulo 256 share one lock.
static void LockBucket([[maybe_unused]] uint32_t uIndex) {
#if QUORVEL_MP
    AcquireSpinLock(&g_uHashLocks[(uIndex / HASH_BUCKET_ENTRIES) % NUM_HASH_LOCKS]);
#endif
}

// Releases the lock that LockBucket took.
static void UnlockBucket([[maybe_unused]] uint32_t uIndex) {
#if QUORVEL_MP
    ReleaseSpinLock(&g_uHashLocks[(uIndex / HASH_BUCKET_ENTRIES) % NUM_HASH_LOCKS]);
#endif
}

// A stopped search stores nothing, and a score outside the score range can
// only come from one; the callers test the same, this keeps the table clean
// even when one of them does not.
static bool MayStore(int32_t iScore) {
    if (AtomicRead(&g_MoveTimer.bvFlags) & TIMER_STOP_SEARCH) return false;
    return iScore >= -INFINITE_SCORE && iScore <= INFINITE_SCORE;
}

// Builds the table that the hash option asks for; FALSE for a size that is not a power of two.
FLAG InitializeHashSystem() {
    uint32_t uEntries = g_Options.uHashEntries;
    if ((uEntries & (uEntries - 1)) != 0) return FALSE;
    // One or two entries hold no whole bucket: raise them to one bucket.
    if (uEntries != 0 && uEntries < HASH_BUCKET_ENTRIES) uEntries = HASH_BUCKET_ENTRIES;
    CleanupHashSystem();
    g_uHashTableSizeEntries = uEntries;
    if (uEntries == 0) return TRUE;

    g_uHashTableSizeBytes = static_cast<size_t>(uEntries) * sizeof(HASH_ENTRY);
    s_pHashBlock = SystemAllocateMemory(g_uHashTableSizeBytes + CACHE_LINE_BYTES - 1);
    const uintptr_t uStart = reinterpret_cast<uintptr_t>(s_pHashBlock);
    g_pHashTable = reinterpret_cast<HASH_ENTRY *>((uStart + CACHE_LINE_BYTES - 1) & ~(CACHE_LINE_BYTES - 1));
    AtomicWrite(&g_cDirty, 0);
    memset(static_cast<void *>(g_pHashTable), 0, g_uHashTableSizeBytes);
#if QUORVEL_MP
    memset(g_uHashLocks, 0, sizeof(g_uHashLocks));
#endif
    return TRUE;
}

// Releases the table; afterwards there is none.
void CleanupHashSystem() {
    if (s_pHashBlock != nullptr) SystemFreeMemory(s_pHashBlock);
    s_pHashBlock = nullptr;
    g_pHashTable = nullptr;
    g_uHashTableSizeBytes = 0;
    g_uHashTableSizeEntries = 0;
}

// Empties every entry and starts again at generation 0.
void ClearHashTable() {
    if (g_pHashTable == nullptr) return;
    AtomicWrite(&g_cDirty, 0);
    memset(static_cast<void *>(g_pHashTable), 0, g_uHashTableSizeBytes);
}

// Each search begins a new generation; sixteen generations come round again.
void DirtyHashTable() { AtomicWrite(&g_cDirty, (AtomicRead(&g_cDirty) + HASH_GENERATION_STEP) & HASH_GENERATION_MASK); }

// Slot 0 keeps the deepest current result and slot 1 the newest one below
// it; slots 2 and 3 keep what slots 0 and 1 held before.
static HASH_ENTRY *SelectSlot(HASH_ENTRY *pBucket, uint64_t u64Sig, uint32_t uType, uint32_t uDepthQ, int32_t iScore) {
    uint32_t cDirty = CurrentGeneration();
    if (pBucket[0].uDepth > uDepthQ && Generation(&pBucket[0]) == cDirty) {
        if (pBucket[1].iValue >= HASH_MATE_BOUND && Generation(&pBucket[1]) == cDirty && !IsMateScore(iScore)) {
            return &pBucket[3];
        }
        if (!(HoldsSig(&pBucket[1], u64Sig) && BoundType(&pBucket[1]) == uType)) pBucket[3] = pBucket[1];
        return &pBucket[1];
    }
    if (!(HoldsSig(&pBucket[0], u64Sig) && BoundType(&pBucket[0]) == uType)) pBucket[2] = pBucket[0];
    return &pBucket[0];
}

// Which bound to write, and how the target's old move is treated.
enum class StoreKind { Upper, Lower, Exact };

// The three stores: choose the slot, then write the entry, all under the bucket lock.
static void Store(StoreKind eKind, MOVE mv, const POSITION *pos, int32_t iScore, uint32_t uDepth, FLAG fThreat) {
    if (!HaveTable() || !MayStore(iScore)) return;
    if (eKind == StoreKind::Upper && iScore > MAX_NON_MATE_SCORE) return;
    if (eKind == StoreKind::Lower && iScore < -MAX_NON_MATE_SCORE) return;

    static constexpr uint32_t KIND_TYPE[] = {HASH_UPPER_BOUND, HASH_LOWER_BOUND, HASH_EXACT};
    uint32_t uType = KIND_TYPE[static_cast<int>(eKind)];
    uint64_t u64Sig = SIG(pos);
    uint32_t uDepthQ = QuarterPlies(uDepth);
    uint32_t uThreat = (fThreat == TRUE) ? HASH_THREAT : 0;
    uint32_t uIndex = BucketIndex(u64Sig);

    LockBucket(uIndex);
    uint32_t cDirty = CurrentGeneration();
    HASH_ENTRY *e = SelectSlot(&g_pHashTable[uIndex], u64Sig, uType, uDepthQ, iScore);
    bool fSamePosition = HoldsSig(e, u64Sig);
    int32_t iValue = iScore;
    uint32_t uFlags = cDirty | uType | uThreat;
    switch (eKind) {
    case StoreKind::Upper:
        if (!fSamePosition) e->mv = NULLMOVE;
        if (iValue < -HASH_MATE_BOUND) iValue = -HASH_MATE_BOUND;
        break;
    case StoreKind::Lower:
        if (!(fSamePosition && mv.uMove == NULLMOVE_WORD)) e->mv = mv;
        if (iValue > HASH_MATE_BOUND) iValue = HASH_MATE_BOUND;
        break;
    case StoreKind::Exact:
        e->mv = mv;
        if (iValue > MAX_NON_MATE_SCORE) {
            iValue = HASH_MATE_BOUND;
            uFlags = cDirty | HASH_LOWER_BOUND;
        } else if (iValue < -MAX_NON_MATE_SCORE) {
            iValue = -HASH_MATE_BOUND;
            uFlags = cDirty | HASH_UPPER_BOUND;
        }
        break;
    }
    e->uDepth = static_cast<uint8_t>(uDepthQ);
    e->bvFlags = static_cast<uint8_t>(uFlags);
    e->iValue = static_cast<int16_t>(iValue);
    e->uSigLow = static_cast<uint32_t>(u64Sig);
    e->uSigHigh = static_cast<uint32_t>(u64Sig >> 32);
    UnlockBucket(uIndex);
}

// The value of pos is at most iScore.
void StoreUpperBound(const POSITION *pos, int32_t iScore, uint32_t uDepth, FLAG fThreat) {
    Store(StoreKind::Upper, NULLMOVE, pos, iScore, uDepth, fThreat);
}

// The value of pos is at least iScore, and mv refuted it.
void StoreLowerBound(MOVE mv, const POSITION *pos, int32_t iScore, uint32_t uDepth, FLAG fThreat) {
    Store(StoreKind::Lower, mv, pos, iScore, uDepth, fThreat);
}

// The exact value of pos and its best move; a mate score becomes a bound.
void StoreExactScore(MOVE mv, const POSITION *pos, int32_t iScore, uint32_t uDepth, FLAG fThreat) {
    Store(StoreKind::Exact, mv, pos, iScore, uDepth, fThreat);
}

// Looks for a cutoff in the position's bucket; also reports the stored move,
// the threat bit and whether a null move would be pointless.
uint32_t HashLookup(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth, uint32_t uNullDepth, int32_t iAlpha, int32_t iBeta,
                    FLAG *pfThreat, FLAG *pfAvoidNull, MOVE *pmvHash, int32_t *piScore) {
    *pfAvoidNull = FALSE;
    ctx->sCounters.u64HashProbes++;
    *pfThreat = FALSE;
    if (!HaveTable()) return 0;

    uint64_t u64Sig = SIG(&ctx->sPosition);
    uint32_t uDepthQ = uDepth / HASH_DEPTH_DIVISOR;
    uint32_t uNullDepthQ = uNullDepth / HASH_DEPTH_DIVISOR;
    uint32_t uIndex = BucketIndex(u64Sig);
    uint32_t uResult = 0;

    LockBucket(uIndex);
    uint32_t cDirty = CurrentGeneration();
    for (uint32_t u = 0; u < HASH_BUCKET_ENTRIES; u++) {
        HASH_ENTRY *e = &g_pHashTable[uIndex + u];
        if (!HoldsSig(e, u64Sig)) continue;

        e->bvFlags = static_cast<uint8_t>((e->bvFlags & ~HASH_GENERATION_MASK) | cDirty);
        if (e->bvFlags & HASH_THREAT) *pfThreat = TRUE;
        uint32_t uType = BoundType(e);
        if (e->uDepth >= uNullDepthQ && (uType == HASH_UPPER_BOUND || uType == HASH_EXACT) && e->iValue < iBeta) {
            *pfAvoidNull = TRUE;
        }
        ctx->sCounters.u64HashHits++;
        if (e->mv.uMove != NULLMOVE_WORD) *pmvHash = e->mv;

        if (e->uDepth >= uDepthQ) {
            bool fCutoff = (uType == HASH_EXACT) || (uType == HASH_LOWER_BOUND && e->iValue >= iBeta) ||
                           (uType == HASH_UPPER_BOUND && e->iValue <= iAlpha);
            if (fCutoff) {
                ctx->sCounters.u64HashUseful++;
                if (uType == HASH_EXACT) ctx->sCounters.u64HashExactCutoffs++;
                else if (uType == HASH_LOWER_BOUND) ctx->sCounters.u64HashLowerCutoffs++;
                else ctx->sCounters.u64HashUpperCutoffs++;
                *piScore = e->iValue;
                uResult = uType;
                break;
            }
        }
    }
    UnlockBucket(uIndex);
    return uResult;
}

// The move of slot 0 when slot 0 holds this position; the predicted reply of pondering.
MOVE GetPonderMove(const POSITION *pos) {
    if (!HaveTable()) return NULLMOVE;
    uint64_t u64Sig = SIG(pos);
    uint32_t uIndex = BucketIndex(u64Sig);
    MOVE mv = NULLMOVE;
    LockBucket(uIndex);
    if (HoldsSig(&g_pHashTable[uIndex], u64Sig)) mv = g_pHashTable[uIndex].mv;
    UnlockBucket(uIndex);
    return mv;
}
