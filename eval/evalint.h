// What the evaluation's modules share: geometry helpers, shared tables and the evaluators.
#pragma once

#include "eval/eval.h"
#include "eval/pawnhash.h"
#include "position/board.h"
#include "system/bitboard.h"

// Board steps of a pawn of each colour (black moves toward rank 1).
inline constexpr int32_t PAWN_AHEAD[2] = {16, -16};
inline constexpr int32_t PAWN_BEHIND[2] = {-16, 16};

// A side holding more than 800 besides its king (the king alone counts 32767).
inline constexpr uint32_t MATERIAL_OVER_800 = VALUE_KING + 800;
// A side holding more than 1300 besides its king.
inline constexpr uint32_t MATERIAL_OVER_1300 = VALUE_KING + 1300;

// The largest army scaler: non-pawn material besides the king in whole pawns, capped.
inline constexpr uint32_t MAX_ARMY_SCALER = 31;

inline constexpr uint32_t ArmyScaler(uint32_t uPieceMaterial) {
    uint32_t u = (uPieceMaterial - VALUE_KING) / VALUE_PAWN;
    return (u < MAX_ARMY_SCALER) ? u : MAX_ARMY_SCALER;
}

inline constexpr BITBOARD BBSQUARE(COOR c) { return 1ull << ((c >> 4) * 8 + (c & 7)); }
inline constexpr uint32_t Square64(COOR c) { return ((c >> 4) << 3) | (c & 7); }
inline constexpr uint32_t RowOf(COOR c) { return c >> 4; }

// Rank seen from a colour's own side: 1 is its back rank, 8 its promotion rank.
inline constexpr uint32_t RelativeRank(COOR c, uint32_t uColor) {
    return (uColor == WHITE) ? RANK_OF(c) : 9 - RANK_OF(c);
}

inline int32_t AbsDiff(int32_t a, int32_t b) { return (a > b) ? a - b : b - a; }

inline uint32_t FileDistance(COOR a, COOR b) {
    return static_cast<uint32_t>(AbsDiff(static_cast<int32_t>(FILE_OF(a)), static_cast<int32_t>(FILE_OF(b))));
}

// A table indexed [colour][rank 1..8] built from its values by relative rank (index 0: no rank).
struct RANK_TABLE {
    int32_t v[2][9];
    constexpr const int32_t *operator[](uint32_t uColor) const { return v[uColor]; }
};

inline constexpr RANK_TABLE ByRelativeRank(const int32_t (&rel)[9]) {
    RANK_TABLE t{};
    for (uint32_t r = 1; r <= 8; r++) {
        t.v[WHITE][r] = rel[r];
        t.v[BLACK][r] = rel[9 - r];
    }
    return t;
}

// Shared bitboard tables (bit 0 = a8, bit 63 = h1).
inline constexpr BITBOARD BB_FILE_A = 0x0101010101010101ull;
inline constexpr BITBOARD BB_ROW_0 = 0xFFull;
// Rows 1 to 6 hold ranks 7 down to 2, the only ranks a pawn stands on.
inline constexpr uint32_t FIRST_PAWN_ROW = 1;
inline constexpr uint32_t LAST_PAWN_ROW = 6;

inline constexpr BITBOARD RowMask(uint32_t uRow) { return BB_ROW_0 << (uRow * 8); }

struct FILE_BOARDS {
    BITBOARD v[8];
    constexpr BITBOARD operator[](uint32_t u) const { return v[u]; }
};

struct RANK_BOARDS {
    BITBOARD v[9];
    constexpr BITBOARD operator[](uint32_t u) const { return v[u]; }
};

struct ROW_COLOR_BOARDS {
    BITBOARD v[8][2];
    constexpr const BITBOARD *operator[](uint32_t u) const { return v[u]; }
};

inline constexpr FILE_BOARDS BuildFiles() {
    FILE_BOARDS t{};
    for (uint32_t f = 0; f < 8; f++) t.v[f] = BB_FILE_A << f;
    return t;
}

// The neighbouring files of each file.
inline constexpr FILE_BOARDS BuildAdjacentFiles() {
    FILE_BOARDS t{};
    for (uint32_t f = 0; f < 8; f++) {
        if (f > 0) t.v[f] |= BB_FILE_A << (f - 1);
        if (f < 7) t.v[f] |= BB_FILE_A << (f + 1);
    }
    return t;
}

// A rank (1 to 8) and its two neighbours.
inline constexpr RANK_BOARDS BuildAdjacentRanks() {
    RANK_BOARDS t{};
    for (uint32_t r = 1; r <= 8; r++) {
        for (uint32_t n = r - 1; n <= r + 1; n++) {
            if (n >= 1 && n <= 8) t.v[r] |= RowMask(8 - n);
        }
    }
    return t;
}

// The rows strictly ahead of a row for each colour, within ranks 2 to 7.
inline constexpr ROW_COLOR_BOARDS BuildPreceedingRanks() {
    ROW_COLOR_BOARDS t{};
    for (uint32_t uRow = 0; uRow < 8; uRow++) {
        for (uint32_t u = FIRST_PAWN_ROW; u <= LAST_PAWN_ROW; u++) {
            if (u < uRow) t.v[uRow][WHITE] |= RowMask(u);
            if (u > uRow) t.v[uRow][BLACK] |= RowMask(u);
        }
    }
    return t;
}

inline constexpr FILE_BOARDS BBFILE = BuildFiles();
inline constexpr FILE_BOARDS BBADJACENT_FILES = BuildAdjacentFiles();
inline constexpr RANK_BOARDS BBADJACENT_RANKS = BuildAdjacentRanks();
inline constexpr ROW_COLOR_BOARDS BBPRECEEDING_RANKS = BuildPreceedingRanks();

// Shared score tables.
// clang-format off
inline constexpr RANK_TABLE PASSER_BY_RANK = ByRelativeRank({0, 0, 13, 18, 36, 62, 111, 162, 0});
inline constexpr RANK_TABLE SUPPORTED_PASSER_BY_RANK = ByRelativeRank({0, 0, 1, 3, 6, 13, 40, 60, 0});

// Per passer, by the opponent's army scaler; 1, 2, 4 and 7 are scalers no set of pieces gives.
inline constexpr int32_t PASSER_BONUS_AS_MATERIAL_COMES_OFF[32] = {
    60, -1, -1, 37, -1, 43, 19, -1, 14, 9, 20, 4, 3, 3, 0, 0,
     0,  0,  0,  0,  0,  0,  0,  0,  0, 0,  0, 0, 0, 0, 0, 0,
};

// Eighths by the opponent's (or, for tropism, the own) army scaler.
inline constexpr int32_t REDUCED_MATERIAL_DOWN_SCALER[32] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 3,
    4, 5, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8,
};
// clang-format on

// The trade class 0 to 2 of the side richer in pieces.
uint32_t TradeClass(const POSITION *pos, uint32_t uRicher);

// Attack words and mobility.
void ClearAttackTables(POSITION *pos);
void MarkPawnAttacks(POSITION *pos);
uint32_t KnightMobility(POSITION *pos, COOR c, uint32_t uColor);
uint32_t BishopMobility(POSITION *pos, COOR c, uint32_t uColor, uint32_t *puMaxInRow);
uint32_t RookMobility(POSITION *pos, COOR c, uint32_t uColor, uint32_t *puMaxInRow);
uint32_t QueenMobility(POSITION *pos, COOR c, uint32_t uColor, uint32_t *puNearEnemyKing);

// The pawn pass: rebuilds a pawn-hash slot from the position's pawns.
void EvalPawns(POSITION *pos, PAWN_HASH_ENTRY *pHash);
// Whether neither neighbour file supports a pawn, judged on a filled slot's pawn locations.
bool IsIsolatedPawn(const PAWN_HASH_ENTRY *pHash, COOR cPawn, uint32_t uColor);

// Piece evaluators. EvalAllPieces runs them in the driver's order: knights and bishops of the side
// to move, then of the other side, then the rooks and then the queens in the same order.
void EvalAllPieces(POSITION *pos, PAWN_HASH_ENTRY *pHash);
void EvalKnight(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash);
void EvalBishop(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash);
void EvalRook(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash);
void EvalQueen(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash);

// Kings and passed pawns.
void EvalKing(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash);
// Marks the large king zone and returns the king's danger counter (before the table) and its shield pawns.
uint32_t KingDangerCounter(POSITION *pos, COOR cKing, const PAWN_HASH_ENTRY *pHash, uint32_t uColor, uint32_t *puShield);
void EvalPassers(POSITION *pos, PAWN_HASH_ENTRY *pHash);

// The corrections for one minor piece or none on each side, applied to iScore.
void EvalMinorEndgames(POSITION *pos);
