// The per-thread pawn-structure hash.
#pragma once

#include "system/types.h"

struct SEARCHER_THREAD_CONTEXT;

struct PAWN_HASH_ENTRY {
    uint64_t u64Key;
    uint64_t bbPawnLocations[2];
    uint64_t bbPasserLocations[2];
    uint64_t bbStationaryPawns[2];
    int16_t iScore[2];
    uint8_t uCountPerFile[2][10];
    uint8_t uNumRammedPawns;
    uint8_t uNumUnmovedPawns[2];
};

#if QUORVEL_MP
inline constexpr uint32_t PAWN_HASH_TABLE_SIZE = 0xAAAA;
#else
inline constexpr uint32_t PAWN_HASH_TABLE_SIZE = 100;
#endif

// The slot of the position's pawn signature; the caller compares u64Key.
PAWN_HASH_ENTRY *PawnHashLookup(SEARCHER_THREAD_CONTEXT *ctx);
