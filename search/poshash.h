// The position cache: per position, the last en-prise and trapped piece of each side.
#pragma once

#include "position/board.h"
#include "system/lock.h"
#include "system/types.h"

inline constexpr uint32_t NUM_POSITION_HASH_ENTRIES = 1u << 20;
inline constexpr uint32_t POSITION_HASH_SLOT_MASK = NUM_POSITION_HASH_ENTRIES - 1;
inline constexpr uint32_t NUM_POSITION_HASH_LOCKS = 512;
inline constexpr uint32_t POSITION_HASH_LOCK_MASK = NUM_POSITION_HASH_LOCKS - 1;

// One slot; the key is the signature shifted right by one (so the side to
// move takes no part), held as two words, low word first.
struct POSITION_HASH_ENTRY {
    uint32_t uKeyLow;
    uint32_t uKeyHigh;
    uint8_t cEnprise[2];
    uint8_t uEnpriseCount[2];
    uint8_t cTrapped[2];
};
static_assert(sizeof(POSITION_HASH_ENTRY) == 16, "a position-cache entry is 16 bytes");
static_assert(sizeof(POSITION_HASH_ENTRY) * NUM_POSITION_HASH_ENTRIES == 16u << 20, "the position cache is 16 MB");

extern POSITION_HASH_ENTRY g_PositionHash[NUM_POSITION_HASH_ENTRIES];
#if QUORVEL_MP
extern SPINLOCK g_uPositionHashLocks[NUM_POSITION_HASH_LOCKS];
#endif

// One byte of each slot's key, beside the table: a query whose byte differs
// cannot match and leaves the slot alone. Most queries find no entry, and this
// sixteenth of the table stays in the processor's caches where the slots do not.
extern uint8_t g_rgPositionHashTag[NUM_POSITION_HASH_ENTRIES];

// A signature's key drops its side-to-move bit; the low key word picks the
// slot (and, in the parallel build, the lock).
inline uint64_t PositionHashKey(uint64_t u64Sig) { return u64Sig >> 1; }
inline uint32_t PositionHashSlotIndex(uint64_t u64Sig) {
    return static_cast<uint32_t>(PositionHashKey(u64Sig)) & POSITION_HASH_SLOT_MASK;
}

// The tag of a signature: key bits 32 to 39, which take no part in the slot.
inline uint8_t PositionHashTag(uint64_t u64Sig) { return static_cast<uint8_t>(PositionHashKey(u64Sig) >> 32); }

// Starts loading the tag of a signature's slot into the cache, ahead of the
// node's first query; always inline, since a call to a function that only
// prefetches is dropped as one without effects.
[[gnu::always_inline]] inline void PrefetchPositionHashSlot(uint64_t u64Sig) {
    __builtin_prefetch(&g_rgPositionHashTag[PositionHashSlotIndex(u64Sig)]);
}
[[gnu::always_inline]] inline void PrefetchPositionHash(const POSITION *pos) { PrefetchPositionHashSlot(SIG(pos)); }

// Starts loading the slot itself and its tag, ahead of a report about pos.
[[gnu::always_inline]] inline void PrefetchPositionHashForStore(const POSITION *pos) {
    const uint32_t uSlot = PositionHashSlotIndex(SIG(pos));
    __builtin_prefetch(&g_PositionHash[uSlot], 1);
    __builtin_prefetch(&g_rgPositionHashTag[uSlot], 1);
}

void InitializePositionHashSystem();
void CleanupPositionHashSystem();

void StoreEnprisePiece(const POSITION *pos, COOR cSquare);
void StoreTrappedPiece(const POSITION *pos, COOR cSquare);
COOR GetEnprisePiece(const POSITION *pos, uint32_t uColor);
COOR GetTrappedPiece(const POSITION *pos, uint32_t uColor);
FLAG SideCanStandPat(const POSITION *pos, uint32_t uColor);
uint32_t ValueOfMaterialInTroubleDespiteMove(const POSITION *pos, uint32_t uColor);
uint32_t ValueOfMaterialInTroubleAfterNull(const POSITION *pos, uint32_t uColor);
