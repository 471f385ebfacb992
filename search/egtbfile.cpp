// Tablebase files: names, header, checksum and the index scheme.
#include "search/egtbfile.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "position/board.h"

// Turns a chess position into an offset into a table of values and back, and reads and writes the
// names, headers and values such tables carry. Counters of men come first: EgtbMakeLayout turns
// them into a layout, and the index routines take their order of men, scheme and size from it.
// Going to an index, the board is turned until the white king lies in a small region, then the
// squares are packed six bits each; going back only unpacks them. The turn tables are built at
// compile time and nothing here keeps changing state.
static constexpr uint8_t MAGIC[4] = {'Q', 'V', 'T', 'B'};
static constexpr uint32_t FNV_PRIME = 16777619u;

static constexpr uint32_t SQUARE_BITS = 6;
static constexpr uint32_t BOARD_SQUARES = 64;
static constexpr uint32_t LAST_FILE = 7;
static constexpr uint32_t HALF_BOARD_FILES = 4;
// Turns of the board: bit 0 mirrors the files, bit 1 the ranks, bit 2 then swaps files and ranks.
static constexpr uint32_t TURNS = 8;
static constexpr uint32_t TURN_FILES = 1, TURN_RANKS = 2, TURN_DIAGONAL = 4;
// Squares of the white king's region without pawns: the triangle a1-d1-d4.
static constexpr uint32_t TRIANGLE_SQUARES = 10;
static constexpr uint32_t PAWN_KING_SQUARES = 32;
// A number of a square in the king's region that no square has.
static constexpr uint8_t NOT_IN_REGION = 0xFF;
// Flipping the ranks of a square number.
static constexpr uint32_t RANK_FLIP = 56;

static constexpr uint32_t FileOf(uint32_t s) { return s & 7; }
static constexpr uint32_t RankOf(uint32_t s) { return s >> 3; }
static constexpr uint32_t SquareAt(uint32_t f, uint32_t r) { return r * 8 + f; }

// The mirrors come before the swap, and the order matters. Turn 5 takes g1 (6) to b1 by the file
// mirror and then to a2 (8) by the swap; swapping first would give a different square.
static constexpr uint32_t TurnSquare(uint32_t uTurn, uint32_t s) {
    uint32_t f = FileOf(s), r = RankOf(s);
    if (uTurn & TURN_FILES) f = LAST_FILE - f;
    if (uTurn & TURN_RANKS) r = LAST_FILE - r;
    return (uTurn & TURN_DIAGONAL) ? SquareAt(r, f) : SquareAt(f, r);
}

// clang-format off
static constexpr std::array<std::array<uint8_t, BOARD_SQUARES>, TURNS> TURNED_BY_TURN_SQUARE = [] {
    std::array<std::array<uint8_t, BOARD_SQUARES>, TURNS> a{};
    for (uint32_t t = 0; t < TURNS; t++) {
        for (uint32_t s = 0; s < BOARD_SQUARES; s++) a[t][s] = static_cast<uint8_t>(TurnSquare(t, s));
    }
    return a;
}();

// The triangle's squares by number, and each square's number (NOT_IN_REGION outside it).
static constexpr std::array<uint8_t, TRIANGLE_SQUARES> TRIANGLE_SQUARE_BY_CODE = [] {
    std::array<uint8_t, TRIANGLE_SQUARES> a{};
    uint32_t n = 0;
    for (uint32_t s = 0; s < BOARD_SQUARES; s++) {
        // Squares are taken in rising order, so a1 to d1 get 0 to 3, b2 to d2 get 4 to 6, c3 and
        // d3 get 7 and 8, and d4 gets 9. These numbers are the top part of every pawnless index,
        // so another order would no longer match tables already written.
        if (FileOf(s) < HALF_BOARD_FILES && RankOf(s) <= FileOf(s)) a[n++] = static_cast<uint8_t>(s);
    }
    return a;
}();
static constexpr std::array<uint8_t, BOARD_SQUARES> TRIANGLE_CODE_BY_SQUARE = [] {
    std::array<uint8_t, BOARD_SQUARES> a{};
    // Zero is the number of a1, so squares outside the region need a mark of their own before the
    // ten numbers go in.
    for (uint8_t &u : a) u = NOT_IN_REGION;
    for (uint32_t c = 0; c < TRIANGLE_SQUARES; c++) a[TRIANGLE_SQUARE_BY_CODE[c]] = static_cast<uint8_t>(c);
    return a;
}();
// clang-format on

// Piece letters of a table name, strongest first, and the type each stands for.
static constexpr char NAME_LETTERS[] = "qrbnp";
// Runs parallel to NAME_LETTERS: a letter's position there picks the type here, so the two must
// change together.
static constexpr PIECE TYPE_BY_NAME_LETTER[] = {QUEEN, ROOK, BISHOP, KNIGHT, PAWN};
static constexpr char WHITE_TO_MOVE_SUFFIX[] = ".nbw";
static constexpr char BLACK_TO_MOVE_SUFFIX[] = ".nbb";
static constexpr char COMPRESSED_SUFFIX[] = ".emd";

// Lists the men in table order and sizes the index. On FALSE the layout may be partly filled and
// must not be used.
FLAG EgtbMakeLayout(const uint32_t *puCounters, EGTB_LAYOUT *pLayout) {
    memset(pLayout, 0, sizeof(*pLayout));
    uint32_t uMen = 0;
    for (uint32_t i = 0; i < EGTB_NUM_COUNTERS; i++) {
        // Bounding each counter first also keeps the sum of men from wrapping round.
        if (puCounters[i] > EGTB_MAX_PER_TYPE) return FALSE;
        uMen += puCounters[i];
        pLayout->rgCounters[i] = puCounters[i];
    }
    const uint32_t uPawns = puCounters[PAWN - 1] + puCounters[EGTB_NUM_COUNTERS / 2 + PAWN - 1];
    uMen += 2;
    // Must come before the lists are filled: rgSide and rgType have room for EGTB_MAX_MEN men and
    // the loops below do not check.
    if (uMen < EGTB_MIN_MEN || uMen > EGTB_MAX_MEN) return FALSE;
    uint32_t n = 0;
    for (uint32_t uSide = 0; uSide < 2; uSide++) {
        pLayout->rgSide[n] = static_cast<uint8_t>(uSide);
        pLayout->rgType[n++] = KING;
        for (PIECE t = PAWN; t <= QUEEN; t++) {
            for (uint32_t k = 0; k < puCounters[uSide * (EGTB_NUM_COUNTERS / 2) + t - 1]; k++) {
                pLayout->rgSide[n] = static_cast<uint8_t>(uSide);
                pLayout->rgType[n++] = static_cast<uint8_t>(t);
            }
        }
    }
    pLayout->uMen = uMen;
    pLayout->uScheme = (uPawns != 0) ? EGTB_SCHEME_PAWNS : EGTB_SCHEME_NO_PAWNS;
    const EGTB_INDEX uKingSquares = (uPawns != 0) ? PAWN_KING_SQUARES : TRIANGLE_SQUARES;
    // Each man but the white king adds six bits. King and rook against king gives 10 << 12 = 40960
    // entries, and a pawn in place of the rook 32 << 12 = 131072. Six men with pawns reach 2^35,
    // so the shift is done in EGTB_INDEX, not in 32 bits.
    pLayout->uEntries = uKingSquares << (SQUARE_BITS * (uMen - 1));
    return TRUE;
}

// Men i - 1 and i are of one colour and type.
static bool SameKind(const EGTB_LAYOUT *pLayout, uint32_t i) {
    return pLayout->rgSide[i] == pLayout->rgSide[i - 1] && pLayout->rgType[i] == pLayout->rgType[i - 1];
}

// The index under one turn of the board, the king's number in its region given.
static EGTB_INDEX IndexUnderTurn(const EGTB_LAYOUT *pLayout, const uint32_t *puSquares, uint32_t uTurn,
                                 uint32_t uKingCode) {
    uint32_t rgTurned[EGTB_MAX_MEN];
    // Starts at 1 because the white king enters only through uKingCode; rgTurned[0] stays unset,
    // and j > 1 below keeps the sort away from it. Sorting has to follow the turn, since a mirror
    // can reverse the order: a2, b2 (8, 9) become 15, 14.
    for (uint32_t i = 1; i < pLayout->uMen; i++) {
        rgTurned[i] = TURNED_BY_TURN_SQUARE[uTurn][puSquares[i]];
        // Men of one kind in rising order: an insertion step within the run.
        for (uint32_t j = i; j > 1 && SameKind(pLayout, j) && rgTurned[j - 1] > rgTurned[j]; j--) {
            uint32_t u = rgTurned[j];
            rgTurned[j] = rgTurned[j - 1];
            rgTurned[j - 1] = u;
        }
    }
    EGTB_INDEX index = uKingCode;
    // With the white king on b1 (number 1), a rook on h1 (7) and the black king on e8 (60), the
    // index is (1 * 64 + 7) * 64 + 60 = 4604.
    for (uint32_t i = 1; i < pLayout->uMen; i++) index = (index << SQUARE_BITS) | rgTurned[i];
    return index;
}

// The white king alone decides the turn, and the other men follow it. Only the range of the
// squares is checked, so two men on one square still get an index.
EGTB_INDEX EgtbIndexOfSquares(const EGTB_LAYOUT *pLayout, const uint32_t *puSquares) {
    for (uint32_t i = 0; i < pLayout->uMen; i++) {
        if (puSquares[i] >= BOARD_SQUARES) return EGTB_NO_INDEX;
    }
    const uint32_t k = puSquares[0];
    if (pLayout->uScheme == EGTB_SCHEME_PAWNS) {
        // Pawns move along the ranks, so only the file mirror leaves the position equivalent. A
        // king on g2 goes to b2, number 1 * 4 + 1 = 5.
        const uint32_t uTurn = (FileOf(k) >= HALF_BOARD_FILES) ? TURN_FILES : 0;
        const uint32_t uTurned = TURNED_BY_TURN_SQUARE[uTurn][k];
        return IndexUnderTurn(pLayout, puSquares, uTurn, RankOf(uTurned) * HALF_BOARD_FILES + FileOf(uTurned));
    }
    uint32_t uTurn = ((FileOf(k) >= HALF_BOARD_FILES) ? TURN_FILES : 0) | ((RankOf(k) >= HALF_BOARD_FILES) ? TURN_RANKS : 0);
    const uint32_t uMirrored = TURNED_BY_TURN_SQUARE[uTurn][k];
    // The two mirrors have brought the king into a1-d4; above the diagonal the swap takes it
    // below. A king on a4 becomes d1, number 3.
    if (RankOf(uMirrored) > FileOf(uMirrored)) uTurn |= TURN_DIAGONAL;
    const uint32_t uCode = TRIANGLE_CODE_BY_SQUARE[TURNED_BY_TURN_SQUARE[uTurn][k]];
    EGTB_INDEX index = IndexUnderTurn(pLayout, puSquares, uTurn, uCode);
    // On the diagonal both turns keep the king in the triangle: the smaller index is the position's.
    if (RankOf(uMirrored) == FileOf(uMirrored)) {
        // The swap leaves a king on the diagonal where it is, so uCode holds for both turns. With
        // kings on a1 and a3 and a rook on b1, the plain index is 64 + 16 = 80 and the swapped one
        // 8 * 64 + 2 = 514, so 80 is taken.
        EGTB_INDEX other = IndexUnderTurn(pLayout, puSquares, uTurn | TURN_DIAGONAL, uCode);
        if (other < index) index = other;
    }
    return index;
}

EGTB_INDEX EgtbIndexOfLists(const EGTB_LAYOUT *pLayout, const uint32_t *puFirst, const uint32_t *puSecond,
                            uint32_t uEpSquare, uint32_t fInvert) {
    if (uEpSquare != EGTB_NO_EP_SQUARE) return EGTB_NO_INDEX;
    uint32_t rgSquares[EGTB_MAX_MEN];
    uint32_t rgUsed[2][KING + 1] = {};
    for (uint32_t i = 0; i < pLayout->uMen; i++) {
        const uint32_t uSide = pLayout->rgSide[i], uType = pLayout->rgType[i];
        const uint32_t *puList = (uSide == 0) ? puFirst : puSecond;
        // rgUsed counts the men already taken of this side and type, so a second knight reads the
        // slot after the first. The layout's limit per type keeps the slot within its own type.
        uint32_t uSlot = (uType == KING) ? EGTB_KING_SLOT : EGTB_SLOTS_PER_TYPE * (uType - 1) + rgUsed[uSide][uType]++;
        uint32_t s = puList[uSlot];
        if (s >= BOARD_SQUARES) return EGTB_NO_INDEX;
        // Reverses the rank and keeps the file: e1 (4) becomes e8 (60).
        rgSquares[i] = fInvert ? (s ^ RANK_FLIP) : s;
    }
    return EgtbIndexOfSquares(pLayout, rgSquares);
}

// Peels the digits off from the last man back, leaving the king's number: 4604 gives 60, then 7,
// then 1. The index must be below uEntries, or the king's number runs past its region. Not every
// such index is one EgtbIndexOfSquares returns, as like men may come out in falling order.
void EgtbSquaresOfIndex(const EGTB_LAYOUT *pLayout, EGTB_INDEX index, uint32_t *puSquares) {
    for (uint32_t i = pLayout->uMen - 1; i > 0; i--) {
        puSquares[i] = static_cast<uint32_t>(index & (BOARD_SQUARES - 1));
        index >>= SQUARE_BITS;
    }
    const uint32_t uCode = static_cast<uint32_t>(index);
    puSquares[0] = (pLayout->uScheme == EGTB_SCHEME_PAWNS)
                       ? SquareAt(uCode % HALF_BOARD_FILES, uCode / HALF_BOARD_FILES)
                       : TRIANGLE_SQUARE_BY_CODE[uCode];
}

// Reads one side's letters after its king; the name position moves past them.
static bool ParseSide(const char **psz, uint32_t *puCounters) {
    if (**psz != 'k') return false;
    // The test for the terminator is needed because strchr also finds the terminating zero of
    // NAME_LETTERS. The second king's letter and the dot are not in that list, so they end a side.
    for ((*psz)++; **psz != '\0'; (*psz)++) {
        const char *pLetter = strchr(NAME_LETTERS, **psz);
        if (pLetter == nullptr) break;
        puCounters[TYPE_BY_NAME_LETTER[pLetter - NAME_LETTERS] - 1]++;
    }
    return true;
}

// In "krk.nbw" the first side takes "kr", the second "k", and the suffix is left. Letters may come
// in any order within a side. The outputs may already be written when the result is FALSE.
FLAG EgtbParseName(const char *szName, uint32_t *puCounters, uint32_t *puSide, FLAG *pfCompressed) {
    memset(puCounters, 0, EGTB_NUM_COUNTERS * sizeof(uint32_t));
    const char *p = szName;
    if (!ParseSide(&p, puCounters) || !ParseSide(&p, puCounters + EGTB_NUM_COUNTERS / 2)) return FALSE;
    const size_t uSuffix = strlen(WHITE_TO_MOVE_SUFFIX);
    if (strncmp(p, WHITE_TO_MOVE_SUFFIX, uSuffix) == 0) {
        *puSide = EGTB_WHITE_TO_MOVE;
    } else if (strncmp(p, BLACK_TO_MOVE_SUFFIX, uSuffix) == 0) {
        *puSide = EGTB_BLACK_TO_MOVE;
    } else {
        return FALSE;
    }
    // One length serves both suffixes, which are equally long.
    p += uSuffix;
    *pfCompressed = (strcmp(p, COMPRESSED_SUFFIX) == 0) ? TRUE : FALSE;
    if (*p != '\0' && !*pfCompressed) return FALSE;
    EGTB_LAYOUT sLayout;
    // The layout is thrown away; building it refuses materials outside the limits, such as
    // "kk.nbw" with two men.
    return EgtbMakeLayout(puCounters, &sLayout);
}

// Writes the letters strongest first, whatever order a parsed name had, and never adds the
// compression suffix.
void EgtbTableName(const uint32_t *puCounters, uint32_t uSide, char *szName, size_t uSize) {
    char szStem[EGTB_NAME_CHARS] = {};
    size_t n = 0;
    auto put = [&](char c) {
        // Letters that do not fit are dropped, and the last byte stays zero to end the string.
        if (n + 1 < sizeof(szStem)) szStem[n++] = c;
    };
    for (uint32_t uColor = 0; uColor < 2; uColor++) {
        put('k');
        for (size_t l = 0; l < strlen(NAME_LETTERS); l++) {
            uint32_t uCount = puCounters[uColor * (EGTB_NUM_COUNTERS / 2) + TYPE_BY_NAME_LETTER[l] - 1];
            for (uint32_t k = 0; k < uCount; k++) put(NAME_LETTERS[l]);
        }
    }
    snprintf(szName, uSize, "%s%s", szStem, (uSide == EGTB_WHITE_TO_MOVE) ? WHITE_TO_MOVE_SUFFIX : BLACK_TO_MOVE_SUFFIX);
}

// The xor comes before the multiplication, which wraps modulo 2^32. Feeding the data in pieces
// gives the same result as in one go, provided their order is kept.
uint32_t EgtbChecksum(uint32_t uChecksum, const uint8_t *pBytes, size_t uBytes) {
    for (size_t i = 0; i < uBytes; i++) uChecksum = (uChecksum ^ pBytes[i]) * FNV_PRIME;
    return uChecksum;
}

// The number's uBytes low bytes, least significant first, and back.
static void PutBytes(uint8_t *p, uint64_t u, size_t uBytes) {
    // Shifts rather than a memory copy keep the file's byte order independent of the machine.
    for (size_t i = 0; i < uBytes; i++) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
static uint64_t GetBytes(const uint8_t *p, size_t uBytes) {
    uint64_t u = 0;
    for (size_t i = uBytes; i > 0; i--) u = (u << 8) | p[i - 1];
    return u;
}

// Offsets of the header fields.
static constexpr size_t AT_VERSION = 4, AT_MEN = 5, AT_SIDE = 6, AT_SCHEME = 7, AT_COUNTERS = 8;
static constexpr size_t AT_CHECKSUM = 20, AT_ENTRIES = 24;
static_assert(AT_COUNTERS + EGTB_NUM_COUNTERS + 2 == AT_CHECKSUM && AT_ENTRIES + 8 == EGTB_HEADER_BYTES,
              "header fields fill 32 bytes");

void EgtbEncodeHeader(const EGTB_HEADER *pHeader, uint8_t rgbOut[EGTB_HEADER_BYTES]) {
    // Clears the two bytes between the counters and the checksum, which no field writes.
    memset(rgbOut, 0, EGTB_HEADER_BYTES);
    memcpy(rgbOut, MAGIC, sizeof(MAGIC));
    rgbOut[AT_VERSION] = static_cast<uint8_t>(pHeader->uVersion);
    rgbOut[AT_MEN] = static_cast<uint8_t>(pHeader->uMen);
    rgbOut[AT_SIDE] = static_cast<uint8_t>(pHeader->uSide);
    rgbOut[AT_SCHEME] = static_cast<uint8_t>(pHeader->uScheme);
    for (uint32_t i = 0; i < EGTB_NUM_COUNTERS; i++) rgbOut[AT_COUNTERS + i] = static_cast<uint8_t>(pHeader->rgCounters[i]);
    PutBytes(rgbOut + AT_CHECKSUM, pHeader->uChecksum, sizeof(uint32_t));
    PutBytes(rgbOut + AT_ENTRIES, pHeader->uEntries, sizeof(uint64_t));
}

// Only the magic is tested; the other fields are handed on as stored. On FALSE pHeader is
// untouched.
FLAG EgtbDecodeHeader(const uint8_t rgbIn[EGTB_HEADER_BYTES], EGTB_HEADER *pHeader) {
    if (memcmp(rgbIn, MAGIC, sizeof(MAGIC)) != 0) return FALSE;
    pHeader->uVersion = rgbIn[AT_VERSION];
    pHeader->uMen = rgbIn[AT_MEN];
    pHeader->uSide = rgbIn[AT_SIDE];
    pHeader->uScheme = rgbIn[AT_SCHEME];
    for (uint32_t i = 0; i < EGTB_NUM_COUNTERS; i++) pHeader->rgCounters[i] = rgbIn[AT_COUNTERS + i];
    pHeader->uChecksum = static_cast<uint32_t>(GetBytes(rgbIn + AT_CHECKSUM, sizeof(uint32_t)));
    pHeader->uEntries = GetBytes(rgbIn + AT_ENTRIES, sizeof(uint64_t));
    return TRUE;
}

int32_t EgtbDecodeValue(const uint8_t *pBytes) {
    // The step through int16_t restores the sign: bytes 02 80 read as 0x8002, which is 32770
    // unsigned but -32766 here.
    return static_cast<int16_t>(static_cast<uint16_t>(GetBytes(pBytes, EGTB_VALUE_BYTES)));
}

void EgtbEncodeValue(int32_t iValue, uint8_t *pBytes) {
    PutBytes(pBytes, static_cast<uint16_t>(static_cast<int16_t>(iValue)), EGTB_VALUE_BYTES);
}
