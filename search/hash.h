// The main transposition table: buckets of four entries shared by every searching thread.
#pragma once

#include "position/board.h"
#include "system/lock.h"
#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

// Bound types (bits 0-2 of bvFlags), the mate-threat bit and the generation nibble.
inline constexpr uint32_t HASH_EXACT = 1;
inline constexpr uint32_t HASH_LOWER_BOUND = 2;
inline constexpr uint32_t HASH_UPPER_BOUND = 4;
inline constexpr uint32_t HASH_BOUND_MASK = 7;
inline constexpr uint32_t HASH_THREAT = 8;
inline constexpr uint32_t HASH_GENERATION_MASK = 0xF0;
inline constexpr uint32_t HASH_GENERATION_STEP = 16;

// Entries per bucket, and the spin locks that guard the buckets.
inline constexpr uint32_t HASH_BUCKET_ENTRIES = 4;
inline constexpr uint32_t NUM_HASH_LOCKS = 256;

// Depths are kept in quarter plies: a depth in 64ths divided by this.
inline constexpr uint32_t HASH_DEPTH_DIVISOR = 16;

// Mate scores are never adjusted by ply; they are kept only as these bounds.
inline constexpr int32_t HASH_MATE_BOUND = MIN_MATE_SCORE;

// One slot of the table; the signature is held as two halves, low half first.
struct HASH_ENTRY {
    MOVE mv;
    uint8_t uDepth;
    uint8_t bvFlags;
    int16_t iValue;
    uint32_t uSigLow;
    uint32_t uSigHigh;
};
static_assert(sizeof(HASH_ENTRY) == 16, "a hash entry is 16 bytes");
static_assert(offsetof(HASH_ENTRY, uDepth) == 4 && offsetof(HASH_ENTRY, bvFlags) == 5 &&
                  offsetof(HASH_ENTRY, iValue) == 6 && offsetof(HASH_ENTRY, uSigLow) == 8 &&
                  offsetof(HASH_ENTRY, uSigHigh) == 12,
              "hash entry fields in their fixed order");

// The table (null when there is none), its size in entries (0 or a power of
// two of at least four) and in bytes, and the current generation, a multiple
// of 16 that wraps in eight bits (read by every searching thread, so it is
// accessed through AtomicRead and AtomicWrite).
extern HASH_ENTRY *g_pHashTable;
extern uint32_t g_uHashTableSizeEntries;
extern size_t g_uHashTableSizeBytes;
extern uint32_t g_cDirty;
#if QUORVEL_MP
extern SPINLOCK g_uHashLocks[NUM_HASH_LOCKS];
#endif

// Starts loading the bucket of pos into the cache, ahead of the node's lookup.
[[gnu::always_inline]] inline void PrefetchHashBucket(const POSITION *pos) {
    if (g_pHashTable == nullptr || g_uHashTableSizeEntries < HASH_BUCKET_ENTRIES) return;
    __builtin_prefetch(&g_pHashTable[static_cast<uint32_t>(SIG(pos) >> 32) & (g_uHashTableSizeEntries - HASH_BUCKET_ENTRIES)]);
}

FLAG InitializeHashSystem();
void CleanupHashSystem();
void ClearHashTable();
void DirtyHashTable();

void StoreUpperBound(const POSITION *pos, int32_t iScore, uint32_t uDepth, FLAG fThreat);
void StoreLowerBound(MOVE mv, const POSITION *pos, int32_t iScore, uint32_t uDepth, FLAG fThreat);
void StoreExactScore(MOVE mv, const POSITION *pos, int32_t iScore, uint32_t uDepth, FLAG fThreat);

uint32_t HashLookup(SEARCHER_THREAD_CONTEXT *ctx, uint32_t uDepth, uint32_t uNullDepth, int32_t iAlpha, int32_t iBeta,
                    FLAG *pfThreat, FLAG *pfAvoidNull, MOVE *pmvHash, int32_t *piScore);
MOVE GetPonderMove(const POSITION *pos);
