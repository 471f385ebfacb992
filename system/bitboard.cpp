// The table-driven bit scans and counts kept for comparison.
#include "system/bitboard.h"

// Counts and scans 64-bit boards without bit intrinsics, scan results being 1-based with 0 for an
// empty board; the folding scan relies on a table filled at its first call.
uint32_t SlowCountBits(BITBOARD bb) {
    uint32_t n = 0;
    while (bb) {
        bb &= bb - 1;
        n++;
    }
    return n;
}

uint32_t SlowFirstBit(BITBOARD bb) {
    static const uint32_t LOWEST_BIT_BY_NIBBLE[16] = {0, 1, 2, 1, 3, 1, 2, 1, 4, 1, 2, 1, 3, 1, 2, 1};
    for (uint32_t uShift = 0; uShift < 64; uShift += 4) {
        uint32_t uNibble = static_cast<uint32_t>((bb >> uShift) & 0xF);
        // For 0x60 the nibble at shift 4 is 6, giving 2 + 4 = 6.
        if (uNibble != 0) return LOWEST_BIT_BY_NIBBLE[uNibble] + uShift;
    }
    return 0;
}

uint32_t SlowLastBit(BITBOARD bb) {
    static const uint32_t HIGHEST_BIT_BY_NIBBLE[16] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
    // The shift is signed so that stepping below 0 ends the loop.
    for (int iShift = 60; iShift >= 0; iShift -= 4) {
        uint32_t uNibble = static_cast<uint32_t>((bb >> iShift) & 0xF);
        if (uNibble != 0) return HIGHEST_BIT_BY_NIBBLE[uNibble] + static_cast<uint32_t>(iShift);
    }
    return 0;
}

// Each index holds the bit number that the fold and multiply map to it.
static uint32_t g_uFoldedTable[64];

static uint32_t FoldedIndex(BITBOARD bb) {
    // Keeps only the lowest set bit and the ones below it, so higher bits cannot change the index.
    BITBOARD x = bb ^ (bb - 1);
    uint32_t uFolded = static_cast<uint32_t>(x) ^ static_cast<uint32_t>(x >> 32);
    return (uFolded * 0x78291ACFu) >> 26;
}

static bool BuildFoldedTable() {
    for (uint32_t b = 0; b < 64; b++) g_uFoldedTable[FoldedIndex(1ull << b)] = b;
    return true;
}

uint32_t DeBruijnFirstBit(BITBOARD bb) {
    static const bool fBuilt = BuildFoldedTable();
    (void)fBuilt;
    // Zero would fold to the same index as bit 63 and return 64.
    if (bb == 0) return 0;
    return g_uFoldedTable[FoldedIndex(bb)] + 1;
}
