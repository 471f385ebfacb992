// Bit scans and counts on 64-bit bitboards (bit 0 = a8, bit 63 = h1).
#pragma once

#include "system/types.h"

typedef uint64_t BITBOARD;

// 1-based index of the lowest set bit; 0 for an empty bitboard.
inline uint32_t FirstBit(BITBOARD bb) { return bb ? static_cast<uint32_t>(__builtin_ctzll(bb)) + 1 : 0; }

// 1-based index of the highest set bit; 0 for an empty bitboard.
inline uint32_t LastBit(BITBOARD bb) { return bb ? 64 - static_cast<uint32_t>(__builtin_clzll(bb)) : 0; }

inline uint32_t CountBits(BITBOARD bb) { return static_cast<uint32_t>(__builtin_popcountll(bb)); }

// The 0x88 square of bitboard bit b.
inline uint32_t BitToCoor(uint32_t b) { return ((b & 0xF8) * 2) | (b & 7); }

// The bitboard bit of an on-board 0x88 square.
inline uint32_t CoorToBit(uint32_t c) { return ((c >> 4) << 3) | (c & 7); }

// What the extractions below return for an empty bitboard: an off-board square.
inline constexpr uint32_t ILLEGAL_COOR = 0x88;

// Takes the square of the lowest set bit (rank 8 first) out of *pbb; ILLEGAL_COOR for an empty bitboard.
inline uint32_t CoorFromBitBoardRank8ToRank1(BITBOARD *pbb) {
    const uint32_t i = FirstBit(*pbb);
    if (i == 0) return ILLEGAL_COOR;
    *pbb &= *pbb - 1;
    return BitToCoor(i - 1);
}

// Takes the square of the highest set bit (rank 1 first) out of *pbb; ILLEGAL_COOR for an empty bitboard.
inline uint32_t CoorFromBitBoardRank1ToRank8(BITBOARD *pbb) {
    const uint32_t i = LastBit(*pbb);
    if (i == 0) return ILLEGAL_COOR;
    *pbb &= ~(1ull << (i - 1));
    return BitToCoor(i - 1);
}

uint32_t SlowCountBits(BITBOARD bb);
uint32_t SlowFirstBit(BITBOARD bb);
uint32_t SlowLastBit(BITBOARD bb);
uint32_t DeBruijnFirstBit(BITBOARD bb);
