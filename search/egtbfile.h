// Tablebase files: their names, header, checksum and index scheme, shared by the reader and the generator.
//
// One file holds one material with one side to move, uncompressed. Its name is the material in
// lower case, white's king and men (queen, rook, bishop, knight, pawn), then black's, with the side
// to move in the extension: "krk.nbw" (white to move) and "krk.nbb" (black to move). A file is a
// 32-byte header followed by one signed 16-bit little-endian value per index:
//
//   offset  bytes  field
//   0       4      magic "QVTB"
//   4       1      format version, 1
//   5       1      men, both kings included
//   6       1      side to move: 0 white, 1 black
//   7       1      index scheme: 1 without pawns, 2 with pawns
//   8       10     counters: white pawns, knights, bishops, rooks, queens, then black's
//   18      2      zero
//   20      4      FNV-1a checksum of the value bytes
//   24      8      number of values
//
// Values: 0 a draw; 32767 - n the side to move mates in n moves (32766: mate in one); -32766 + n the
// side to move is mated after n moves of its own (-32766: it is mated now); 0x7FFF an illegal
// position, or an index that no position is given.
//
// The index of a position: its squares (a1 = 0, b1 = 1, ..., h8 = 63) in table order, that is the
// white king, white's men by type from pawn to queen, the black king, black's men; men of one colour
// and type in rising square order. The board is first turned so that the white king stands in a
// fixed region: without pawns by one of the eight symmetries of the board into the triangle a1-d1-d4
// (10 squares; with the king on its diagonal, the turn of the two that gives the smaller index), with
// pawns by the mirror between the a- and h-files onto files a to d (32 squares, rank by rank). The
// index is the king's number in that region times 64^(men - 1), plus the other squares as digits in
// base 64 in table order. Positions with an en-passant square have no index.
#pragma once

#include "search/egtb.h"
#include "system/types.h"

// Three men a side at most: the probe hands over no more.
inline constexpr uint32_t EGTB_MAX_MEN = 6;
inline constexpr uint32_t EGTB_MIN_MEN = 3;
// Slots per type in a square list, so no more men of one type and colour.
inline constexpr uint32_t EGTB_MAX_PER_TYPE = EGTB_SLOTS_PER_TYPE;

inline constexpr size_t EGTB_HEADER_BYTES = 32;
inline constexpr size_t EGTB_VALUE_BYTES = 2;
inline constexpr uint32_t EGTB_FORMAT_VERSION = 1;
inline constexpr uint32_t EGTB_SCHEME_NO_PAWNS = 1;
inline constexpr uint32_t EGTB_SCHEME_PAWNS = 2;
// What the index routines give for a position that has no index.
inline constexpr EGTB_INDEX EGTB_NO_INDEX = ~0ull;
// Room for the longest table name with a compression suffix ("kqrkqr.nbw.emd") and its terminator.
inline constexpr size_t EGTB_NAME_CHARS = 24;

// A material as a table sees it: the men in table order and the size of the index.
struct EGTB_LAYOUT {
    uint32_t rgCounters[EGTB_NUM_COUNTERS];
    uint32_t uMen;
    uint32_t uScheme;
    EGTB_INDEX uEntries;
    // By man in table order: 0 the first (white) side, 1 the second, and the piece type.
    uint8_t rgSide[EGTB_MAX_MEN];
    uint8_t rgType[EGTB_MAX_MEN];
};

// The header fields of a table file.
struct EGTB_HEADER {
    uint32_t uVersion;
    uint32_t uMen;
    uint32_t uSide;
    uint32_t uScheme;
    uint32_t rgCounters[EGTB_NUM_COUNTERS];
    uint32_t uChecksum;
    uint64_t uEntries;
};

// The layout of a material; FALSE when no table of it can exist (too many men, none, or more of a type than slots).
FLAG EgtbMakeLayout(const uint32_t *puCounters, EGTB_LAYOUT *pLayout);
// The index of squares given in table order; EGTB_NO_INDEX for a square off the board.
EGTB_INDEX EgtbIndexOfSquares(const EGTB_LAYOUT *pLayout, const uint32_t *puSquares);
// The index of the probe's two square lists, the first list's colours as the table's white; with the
// invert flag the board is seen from the other side (every rank reversed).
EGTB_INDEX EgtbIndexOfLists(const EGTB_LAYOUT *pLayout, const uint32_t *puFirst, const uint32_t *puSecond,
                            uint32_t uEpSquare, uint32_t fInvert);
// The squares, in table order, that an index below the layout's entries stands for.
void EgtbSquaresOfIndex(const EGTB_LAYOUT *pLayout, EGTB_INDEX index, uint32_t *puSquares);

// The material and side to move of a table file name, and whether it names a compressed file; FALSE
// when the name is no table name.
FLAG EgtbParseName(const char *szName, uint32_t *puCounters, uint32_t *puSide, FLAG *pfCompressed);
// The file name of a material and side to move.
void EgtbTableName(const uint32_t *puCounters, uint32_t uSide, char *szName, size_t uSize);

// Carries an FNV-1a checksum over more bytes; start with EGTB_CHECKSUM_SEED.
inline constexpr uint32_t EGTB_CHECKSUM_SEED = 2166136261u;
uint32_t EgtbChecksum(uint32_t uChecksum, const uint8_t *pBytes, size_t uBytes);

void EgtbEncodeHeader(const EGTB_HEADER *pHeader, uint8_t rgbOut[EGTB_HEADER_BYTES]);
// FALSE when the bytes do not begin with the magic word.
FLAG EgtbDecodeHeader(const uint8_t rgbIn[EGTB_HEADER_BYTES], EGTB_HEADER *pHeader);

// One stored value from its two bytes, and back.
int32_t EgtbDecodeValue(const uint8_t *pBytes);
void EgtbEncodeValue(int32_t iValue, uint8_t *pBytes);
