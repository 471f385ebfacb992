// Start-up tables of the board's geometry.
#include "position/data.h"

#include <cstring>

#include "system/util.h"

const PIECE_DATA g_PieceData[8] = {
    {0, 0, 0, "NONE"},           {100, 1, 900, "PAWN"},  {300, 3, 300, "KNIGHT"}, {300, 3, 300, "BISHOP"},
    {500, 5, 180, "ROOK"},       {975, 9, 100, "QUEEN"}, {32767, 100, 1, "KING"}, {0, 0, 0, "NONE"},
};

VECTOR_DELTA g_VectorDelta[256];
uint32_t g_uDistance[256];
uint8_t g_KingRowReach[256][2];
FLAG g_fIsWhiteSquare[128];

// The directions each piece type moves in, by type; knights and kings take one step.
// clang-format off
static const uint32_t NUM_DIRECTIONS_BY_TYPE[8] = {0, 0, 8, 4, 4, 8, 8, 0};
static const int32_t DIRECTIONS_BY_TYPE[8][8] = {
    {0},
    {0},
    {-33, -31, -18, -14, 14, 18, 31, 33},
    {-17, -15, 15, 17},
    {-16, -1, 1, 16},
    {-17, -16, -15, -1, 1, 15, 16, 17},
    {-17, -16, -15, -1, 1, 15, 16, 17},
    {0},
};
// clang-format on

// Where a pawn of each colour stands relative to the square it attacks.
static const int32_t WHITE_PAWN_ATTACK_DELTAS[2] = {15, 17};
static const int32_t BLACK_PAWN_ATTACK_DELTAS[2] = {-15, -17};

static const char *VECTOR_DELTA_TABLE_NAME = "vector/delta";

// The unit steps between two squares of one line (first i, second a), tested in this order.
static void SetSteps(VECTOR_DELTA *pEntry, COOR i, COOR a) {
    int8_t iStep = 0;
    if (FILE_OF(a) == FILE_OF(i)) {
        iStep = (i < a) ? 16 : -16;
    } else if ((a >> 4) == (i >> 4)) {
        iStep = (i < a) ? 1 : -1;
    } else if ((a % 15) == (i % 15)) {
        iStep = (i < a) ? 15 : -15;
    } else if ((a % 17) == (i % 17)) {
        iStep = (i < a) ? 17 : -17;
    }
    pEntry->iStep = iStep;
    pEntry->iBackStep = static_cast<int8_t>(-iStep);
}

// The weighted sum that the start-up self-test compares with its known value.
static uint32_t VectorDeltaChecksum() {
    uint32_t uSum = 0;
    for (int32_t e = 1; e < 256; e++) {
        const VECTOR_DELTA *p = &g_VectorDelta[e];
        int32_t iTerm = static_cast<int32_t>(p->bvAttack[BLACK]) + static_cast<int32_t>(p->bvAttack[WHITE]) + p->iStep;
        uSum += static_cast<uint32_t>(e * iTerm);
    }
    return uSum;
}

// The start-up self-test; a table that does not sum as expected ends the program.
uint32_t CheckVectorDeltaTable(uint32_t uExpectedSum) {
    uint32_t uSum = VectorDeltaChecksum();
    if (uSum != uExpectedSum) {
        UtilPanic(INITIALIZATION_FAILURE, nullptr, VECTOR_DELTA_TABLE_NAME, PanicValue(uSum),
                  PanicValue(uExpectedSum), __FILE__, __LINE__);
    }
    return uSum;
}

// Walks every piece from every square to record which differences it reaches, and along which step.
// Every piece type's bit of a relation entry.
static constexpr uint8_t ALL_PIECE_TYPES = 0xFF;

void InitializeVectorDeltaTable() {
    memset(g_VectorDelta, 0, sizeof(g_VectorDelta));
    for (COOR i = 0; i < 128; i++) {
        if (!IS_ON_BOARD(i)) continue;
        for (PIECE t = KNIGHT; t <= KING; t++) {
            const FLAG fOneStep = (t == KNIGHT || t == KING);
            for (uint32_t d = 0; d < NUM_DIRECTIONS_BY_TYPE[t]; d++) {
                const int32_t iDir = DIRECTIONS_BY_TYPE[t][d];
                for (int32_t a = static_cast<int32_t>(i) + iDir; a >= 0 && IS_ON_BOARD(static_cast<COOR>(a));
                     a += iDir) {
                    VECTOR_DELTA *pEntry = &g_pVectorDelta[static_cast<int32_t>(i) - a];
                    pEntry->bvAttack[BLACK] |= static_cast<uint8_t>(1u << t);
                    pEntry->bvAttack[WHITE] |= static_cast<uint8_t>(1u << t);
                    SetSteps(pEntry, i, static_cast<COOR>(a));
                    if (fOneStep) break;
                }
            }
        }
    }
    // Pawn captures depend on the difference alone, wherever the pawn stands.
    for (uint32_t u = 0; u < 2; u++) {
        g_pVectorDelta[WHITE_PAWN_ATTACK_DELTAS[u]].bvAttack[WHITE] |= static_cast<uint8_t>(1u << PAWN);
        g_pVectorDelta[BLACK_PAWN_ATTACK_DELTAS[u]].bvAttack[BLACK] |= static_cast<uint8_t>(1u << PAWN);
    }
    // Every difference of two board squares lies within 119 of zero.
    memset(g_KingRowReach, 0, sizeof(g_KingRowReach));
    for (int32_t d = -119; d <= 119; d++) {
        for (uint32_t u = BLACK; u <= WHITE; u++) {
            g_pKingRowReach[d][u] = (d == 1 || d == -1) ? ALL_PIECE_TYPES
                                                        : static_cast<uint8_t>(g_pVectorDelta[d - 1].bvAttack[u] |
                                                                               g_pVectorDelta[d].bvAttack[u] |
                                                                               g_pVectorDelta[d + 1].bvAttack[u]);
        }
    }
    CheckVectorDeltaTable(VECTOR_DELTA_CHECKSUM);
}

// The self-test again, on the table as it stands.
uint32_t VerifyVectorDelta() { return CheckVectorDeltaTable(VECTOR_DELTA_CHECKSUM); }

// King distance by square difference.
void InitializeDistanceTable() {
    memset(g_uDistance, 0, sizeof(g_uDistance));
    for (COOR i = 0; i < 128; i++) {
        if (!IS_ON_BOARD(i)) continue;
        for (COOR j = 0; j < 128; j++) {
            if (!IS_ON_BOARD(j)) continue;
            int32_t iFiles = static_cast<int32_t>(FILE_OF(i)) - static_cast<int32_t>(FILE_OF(j));
            int32_t iRows = static_cast<int32_t>(i >> 4) - static_cast<int32_t>(j >> 4);
            if (iFiles < 0) iFiles = -iFiles;
            if (iRows < 0) iRows = -iRows;
            g_pDistance[static_cast<int32_t>(i) - static_cast<int32_t>(j)] =
                static_cast<uint32_t>((iFiles > iRows) ? iFiles : iRows);
        }
    }
}

// 1 on light squares, 0 on dark and off-board ones.
void InitializeWhiteSquaresTable() {
    for (COOR c = 0; c < 128; c++) {
        if (!IS_ON_BOARD(c)) {
            g_fIsWhiteSquare[c] = FALSE;
            continue;
        }
        int32_t iFile = static_cast<int32_t>(FILE_OF(c));
        int32_t iRow = static_cast<int32_t>(c >> 4);
        g_fIsWhiteSquare[c] = static_cast<FLAG>(((iFile - iRow) + 7) & 1);
    }
}
