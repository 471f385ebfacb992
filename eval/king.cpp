// King safety, development and the king's endgame activity.
#include "eval/evalint.h"
#include "position/data.h"

// clang-format off
// By colour and square (bit 0 = a8): where the king stands, as a start for its danger counter.
static constexpr int32_t KING_INITIAL_COUNTER_BY_LOCATION[2][64] = {
    {
        1, 0, 0, 0, 1, 0, 0, 1,
        1, 1, 1, 1, 1, 1, 1, 1,
        3, 3, 3, 3, 3, 3, 3, 3,
        4, 4, 4, 4, 4, 4, 4, 4,
        4, 4, 4, 4, 4, 4, 4, 4,
        4, 4, 4, 4, 4, 4, 4, 4,
        4, 4, 4, 4, 4, 4, 4, 4,
        4, 4, 4, 4, 4, 4, 4, 4,
    },
    {
        4, 4, 4, 4, 4, 4, 4, 4,
        4, 4, 4, 4, 4, 4, 4, 4,
        4, 4, 4, 4, 4, 4, 4, 4,
        4, 4, 4, 4, 4, 4, 4, 4,
        4, 4, 4, 4, 4, 4, 4, 4,
        3, 3, 3, 3, 3, 3, 3, 3,
        1, 1, 1, 1, 1, 1, 1, 1,
        1, 0, 0, 0, 1, 0, 0, 1,
    },
};

// The large king zone: the eight neighbours first, then two files left and right.
static constexpr int32_t KingSafetyDeltas[] = {-17, -16, -15, -1, 1, 15, 16, 17, -2, 2, 0};
static constexpr uint32_t KING_NEIGHBOURS = 8;
static constexpr int32_t KING_NEIGHBOUR_DELTAS[] = {-17, -16, -15, -1, 1, 17, 15, 16, 0};

// By the number of colours with pawns on a file.
static constexpr uint32_t KingFileDefects[3] = {2, 1, 0};
// By the distance of the enemy's most advanced pawn on a file.
static constexpr uint32_t KingStormingPawnDefects[8] = {0, 4, 3, 1, 0, 0, 0, 0};
// By the number of flight squares.
static constexpr uint32_t KingFlightDefects[9] = {4, 2, 1, 0, 0, 0, 0, 0, 0};

// By the attacker set (16 pawn, 8 minor, 4 rook, 2 queen, 1 king) of the zone.
static constexpr uint32_t KING_COUNTER_BY_ATTACK_PATTERN[32] = {
    0, 0, 2, 2, 1, 1, 3, 3, 1, 1, 3, 3, 2, 2, 4, 4,
    2, 2, 3, 3, 2, 2, 4, 4, 2, 2, 4, 4, 3, 4, 5, 5,
};

static constexpr uint32_t MAX_KING_COUNTER = 41;
static constexpr int32_t KING_SAFETY_BY_COUNTER[MAX_KING_COUNTER + 1] = {
       0,   -4,   -8,  -12,  -16,  -20,  -25,  -31,  -38,  -50,  -63,  -76,  -90, -105, -120, -140,
    -160, -180, -200, -225, -250, -275, -300, -333, -366, -399, -433, -466, -499, -533, -566, -599,
    -600, -600, -600, -600, -600, -600, -600, -600, -600, -600,
};

static constexpr int32_t UNDEVELOPED_MINORS_IN_OPENING[5] = {0, -6, -10, -16, -22};

static constexpr int32_t KING_TO_CENTER[64] = {
    0, 0,  0,  0,  0,  0, 0, 0,
    1, 3,  5,  7,  7,  5, 3, 1,
    3, 5, 13, 15, 15, 13, 5, 3,
    5, 7, 17, 23, 23, 17, 7, 5,
    5, 7, 17, 23, 23, 17, 7, 5,
    3, 5, 13, 15, 15, 13, 5, 3,
    1, 3,  5,  7,  7,  5, 3, 1,
    0, 0,  0,  0,  0,  0, 0, 0,
};
// clang-format on

static constexpr uint32_t MAX_SHIELD_PAWNS = 4;
static constexpr int32_t SHIELD_PAWN_BONUS = 22;
static constexpr int32_t LOST_CASTLING_RIGHT = -23;
static constexpr uint32_t DEVELOPMENT_PIECES = 3;
static constexpr uint32_t ENDGAME_PIECES = 7;
static constexpr int32_t KING_AHEAD_OF_PASSER = 10;
static constexpr int32_t KING_BESIDE_PASSER = 2;
static constexpr int32_t PAWN_PROXIMITY_PER_SQUARE = 12;
static constexpr uint32_t CASTLE_SHORT[2] = {CASTLE_BLACK_SHORT, CASTLE_WHITE_SHORT};
static constexpr uint32_t CASTLE_LONG[2] = {CASTLE_BLACK_LONG, CASTLE_WHITE_LONG};

// King distance of two on-board squares.
static inline uint32_t Distance(COOR a, COOR b) { return g_pDistance[static_cast<int32_t>(a) - static_cast<int32_t>(b)]; }

// Would a piece of this code, standing on cFrom, attack z, z - 1 or z + 1 on
// an empty board, or stand right beside z on its row?
static inline bool ReachesKingRow(PIECE p, COOR cFrom, COOR z) {
    return (g_pKingRowReach[static_cast<int32_t>(cFrom) - static_cast<int32_t>(z)][PIECE_COLOR(p)] &
            (1u << PIECE_TYPE(p))) != 0;
}

// Enemy pieces aimed at the king's rank next to it, plus where the king stands; 0 against 800 or less.
uint32_t CountKingSafetyDefects(POSITION *pos, uint32_t uColor) {
    uint32_t uEnemy = FLIP(uColor);
    uint32_t uCount = 0;
    if (pos->uPieceMaterial[uEnemy] > MATERIAL_OVER_800) {
        COOR cKing = pos->cPieceList[uColor][0];
        uCount = static_cast<uint32_t>(KING_INITIAL_COUNTER_BY_LOCATION[uColor][Square64(cKing)]) / 2;
        COOR z = cKing;
        if (FILE_OF(cKing) == 0) z = cKing + 1;
        if (FILE_OF(cKing) == 7) z = cKing - 1;
        for (uint32_t u = 1; u < pos->uPieceCount[uEnemy][0]; u++) {
            COOR c = pos->cPieceList[uEnemy][u];
            PIECE p = pos->rgSquare[c].pPiece;
            if (ReachesKingRow(p, c, z)) uCount++;
        }
    }
    pos->uKingDefects[uColor] = uCount;
    return uCount;
}

// The zone, the files and the attack pattern around a king facing more than 800 besides the king.
uint32_t KingDangerCounter(POSITION *pos, COOR cKing, const PAWN_HASH_ENTRY *pHash, uint32_t uColor, uint32_t *puShield) {
    uint32_t uEnemy = FLIP(uColor);
    uint32_t uCounter = pos->uKingDefects[uColor] / 2;
    if (pos->uPieceMaterial[uEnemy] > MATERIAL_OVER_1300) {
        uCounter += static_cast<uint32_t>(KING_INITIAL_COUNTER_BY_LOCATION[uColor][Square64(cKing)]);
    }
    uint32_t uShield = 0;
    uint32_t uFlight = 0;
    uint32_t uPattern = 0;
    for (uint32_t i = 0; KingSafetyDeltas[i] != 0; i++) {
        COOR c = static_cast<COOR>(static_cast<int32_t>(cKing) + KingSafetyDeltas[i]);
        if (!IS_ON_BOARD(c)) continue;
        ATTACK_BITV *pOwn = AttackWord(pos, c, uColor);
        *pOwn |= ATTACK_KING;
        PIECE p = pos->rgSquare[c].pPiece;
        if (p == RELATIVE_PIECE(PAWN, uColor)) uShield++;
        ATTACK_BITV bvEnemy = *AttackWord(pos, c, uEnemy);
        uint32_t D = bvEnemy & 0xFF;
        uint32_t X = bvEnemy >> 24;
        if (D == 0) {
            if (X != 0) uCounter++;
            if (IS_EMPTY(p) && i < KING_NEIGHBOURS) uFlight++;
        } else {
            uPattern |= D | X;
            uCounter += (IS_EMPTY(p) || PIECE_COLOR(p) == uColor) ? 1 : 2;
            // More than one direct attacker: D has a second bit.
            if ((X != 0 || (D & (D - 1)) != 0) && ((*pOwn & 0xFF) & ~ATTACK_KING) == 0) uCounter++;
        }
    }

    uint32_t uKingFile = FILE_OF(cKing);
    for (int32_t iFile = static_cast<int32_t>(uKingFile) - 1; iFile <= static_cast<int32_t>(uKingFile) + 1; iFile++) {
        if (iFile < 0 || iFile > 7) continue;
        uint32_t uFile = static_cast<uint32_t>(iFile);
        uint32_t n = (pHash->uCountPerFile[BLACK][uFile + 1] != 0) + (pHash->uCountPerFile[WHITE][uFile + 1] != 0);
        uCounter += KingFileDefects[n];
        if (n <= 1 && (uFile == 0 || uFile == 7)) uCounter++;
        BITBOARD bbStorm = pHash->bbPawnLocations[uEnemy] & BBFILE[uFile];
        if (bbStorm) {
            // A white king fears the black pawn nearest rank 1, a black king the white pawn nearest rank 8.
            COOR cPawn = (uColor == WHITE) ? CoorFromBitBoardRank1ToRank8(&bbStorm) : CoorFromBitBoardRank8ToRank1(&bbStorm);
            uCounter += KingStormingPawnDefects[Distance(cPawn, cKing)];
        }
    }

    uint32_t v = KING_COUNTER_BY_ATTACK_PATTERN[uPattern >> 3];
    uCounter += v;
    if (v > 1) uCounter += KingFlightDefects[uFlight];
    *puShield = uShield;
    return uCounter;
}

// The danger counter turned into a score scaled by the attacker's material, and development.
static int32_t KingSafety(POSITION *pos, COOR cKing, const PAWN_HASH_ENTRY *pHash, uint32_t uColor) {
    uint32_t uEnemy = FLIP(uColor);
    uint32_t uShield = 0;
    uint32_t uCounter = KingDangerCounter(pos, cKing, pHash, uColor, &uShield);
    int32_t s8 = REDUCED_MATERIAL_DOWN_SCALER[pos->uArmyScaler[uEnemy]];
    if (uCounter > MAX_KING_COUNTER) uCounter = MAX_KING_COUNTER;
    if (uShield > MAX_SHIELD_PAWNS) uShield = MAX_SHIELD_PAWNS;
    int32_t iScore = (KING_SAFETY_BY_COUNTER[uCounter] * s8) / 8;
    iScore += (static_cast<int32_t>(uShield) * SHIELD_PAWN_BONUS * s8) / 8;

    if (!pos->fCastled[uColor] && pos->uPieceCount[uColor][0] - 1 > DEVELOPMENT_PIECES) {
        pos->iScore[uColor] += UNDEVELOPED_MINORS_IN_OPENING[pos->uMinorsAtHome[uColor]];
        if (!(pos->bvCastleRights & CASTLE_SHORT[uColor])) iScore += LOST_CASTLING_RIGHT;
        if (!(pos->bvCastleRights & CASTLE_LONG[uColor])) iScore += LOST_CASTLING_RIGHT;
    }
    return iScore;
}

// Endgame: centralisation, support of own passers and, with bare kings, nearness to all pawns.
static int32_t KingActivity(const POSITION *pos, COOR cKing, const PAWN_HASH_ENTRY *pHash, uint32_t uColor) {
    int32_t iScore = KING_TO_CENTER[Square64(cKing)];
    BITBOARD bb = pHash->bbPasserLocations[uColor] & (BBFILE[FILE_OF(cKing)] | BBADJACENT_FILES[FILE_OF(cKing)]);
    while (bb) {
        COOR cPasser = CoorFromBitBoardRank8ToRank1(&bb);
        if (Distance(cPasser, cKing) != 1) continue;
        bool fAhead = static_cast<int32_t>(cKing & 0xF0) == static_cast<int32_t>(cPasser & 0xF0) + PAWN_AHEAD[uColor];
        iScore += SUPPORTED_PASSER_BY_RANK[uColor][RANK_OF(cPasser)] + (fAhead ? KING_AHEAD_OF_PASSER : KING_BESIDE_PASSER);
    }
    if (uColor == WHITE && pos->uPieceCount[BLACK][0] == 1 && pos->uPieceCount[WHITE][0] == 1) {
        COOR cBlackKing = pos->cPieceList[BLACK][0];
        COOR cWhiteKing = pos->cPieceList[WHITE][0];
        int32_t iSum = 0;
        for (uint32_t uPawnColor = BLACK; uPawnColor <= WHITE; uPawnColor++) {
            for (uint32_t u = 0; u < pos->uPawnCount[uPawnColor]; u++) {
                COOR c = pos->cPawnList[uPawnColor][u];
                iSum += static_cast<int32_t>(Distance(c, cBlackKing)) - static_cast<int32_t>(Distance(c, cWhiteKing));
            }
        }
        iScore += PAWN_PROXIMITY_PER_SQUARE * iSum;
    }
    return iScore;
}

// Safety against a real army, development, and activity in the endgame; the score is also kept in iLastKingScore.
void EvalKing(POSITION *pos, COOR cKing, PAWN_HASH_ENTRY *pHash) {
    uint32_t uColor = PIECE_COLOR(pos->rgSquare[cKing].pPiece);
    uint32_t uEnemy = FLIP(uColor);
    int32_t iScore = 0;
    if (pos->uPieceMaterial[uEnemy] <= MATERIAL_OVER_800) {
        for (const int32_t *p = KING_NEIGHBOUR_DELTAS; *p != 0; p++) {
            COOR c = static_cast<COOR>(static_cast<int32_t>(cKing) + *p);
            if (IS_ON_BOARD(c)) *AttackWord(pos, c, uColor) |= ATTACK_KING;
        }
    } else {
        iScore = KingSafety(pos, cKing, pHash, uColor);
    }
    if (pos->uPieceCount[BLACK][0] + pos->uPieceCount[WHITE][0] <= ENDGAME_PIECES) {
        iScore += KingActivity(pos, cKing, pHash, uColor);
    }
    pos->iScore[uColor] += iScore;
    pos->iLastKingScore = iScore;
}
