// Knights, bishops, rooks and queens: placement, mobility, outposts, open files and early queens.
#include "eval/evalint.h"
#include "position/data.h"
#include "system/util.h"

// clang-format off
// By square (bit 0 = a8); every board table here is alike for both colours.
static constexpr int32_t KNIGHT_CENTRALITY_BONUS[64] = {
    -12, -8, -8, -8, -8, -8, -8, -12,
     -8, -2, -2,  0,  0, -2, -2,  -8,
     -8, -2,  4,  5,  5,  4, -2,  -8,
     -8, -2,  5,  8,  8,  5, -2,  -8,
     -8, -2,  5,  8,  8,  5, -2,  -8,
     -8, -2,  4,  5,  5,  4, -2,  -8,
     -8, -2, -2,  0,  0, -2, -2,  -8,
    -12, -8, -8, -8, -8, -8, -8, -12,
};
// Indexed by king distance from 1 to 7. Entry 0 is a filler, because a knight and the enemy king
// cannot share a square.
static constexpr int32_t KNIGHT_KING_TROPISM_BONUS[8] = {0, 15, 12, 9, 5, 0, 0, 0};
// Indexed by the knight's own side's pawn count. Five pawns is the neutral point, and each pawn
// more or less moves the value by 6.
static constexpr int32_t KNIGHT_VALUE_AS_PAWNS_COME_OFF[9] = {-30, -24, -18, -12, -6, 0, 6, 12, 18};
static constexpr int32_t KNIGHT_WITH_N_PAWNS_SUPPORTING[3] = {0, 7, 11};
static constexpr int32_t KNIGHT_UNASSAILABLE_BY_DIST_FROM_EKING[9] = {0, 40, 33, 22, 10, 3, 0, 0, 0};
// The list runs by rank as seen from the piece's own side, with entry 0 unused because ranks count
// from 1. Lookups take the colour first and then the real board rank.
static constexpr RANK_TABLE KNIGHT_ON_INTERESTING_SQUARE_BY_RANK = ByRelativeRank({0, 0, 0, 0, 3, 6, 9, 11, 12});
// Indexed directly by uClosedScaler without a clamp, so the scaler has to stay within 0 to 32. The
// bishop table for the same index falls where this one rises.
static constexpr int32_t KNIGHT_IN_CLOSED_POSITION[33] = {
    0, 0, 0, 0, 0, 0, 2, 4, 6, 8, 9, 10, 11, 12, 13, 14, 16, 18, 19, 20, 20, 21, 21, 22, 22, 23, 23, 24, 24,
    25, 25, 26, 27,
};
static constexpr int32_t KNIGHT_MOBILITY_BY_COUNT[9] = {-17, -10, -6, 0, 3, 6, 8, 9, 10};

static constexpr int32_t STATIONARY_PAWN_ON_BISHOP_COLOR[64] = {
     0,  0,   0,   0,   0,   0,  0,  0,
    -5, -7,  -7,  -7,  -7,  -7, -7, -5,
    -7, -7,  -8,  -8,  -8,  -8, -7, -7,
    -8, -9, -10, -12, -12, -10, -9, -8,
    -8, -9, -10, -12, -12, -10, -9, -8,
    -7, -7,  -8,  -8,  -8,  -8, -7, -7,
    -5, -7,  -7,  -7,  -7,  -7, -7, -5,
     0,  0,   0,   0,   0,   0,  0,  0,
};
static constexpr int32_t TRANSIENT_PAWN_ON_BISHOP_COLOR[64] = {
     0,  0,  0,  0,  0,  0,  0,  0,
    -1, -1, -2, -2, -2, -2, -1, -1,
    -3, -4, -4, -4, -4, -4, -4, -3,
    -4, -5, -7, -8, -8, -7, -5, -4,
    -4, -5, -7, -8, -8, -7, -5, -4,
    -3, -4, -4, -4, -4, -4, -4, -3,
    -1, -1, -2, -2, -2, -2, -1, -1,
     0,  0,  0,  0,  0,  0,  0,  0,
};
static constexpr int32_t BISHOP_IN_CLOSED_POSITION[33] = {
    15, 15, 15, 15, 14, 14, 13, 12, 11, 10, 9, 7, 5, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0,
};
// Fourteen entries cover 0 to 13 reachable squares, 13 being the most a bishop has on an empty
// board. The count is used as an index unchecked.
static constexpr int32_t BISHOP_MOBILITY_BY_SQUARES[14] = {-22, -15, -13, -8, -3, 0, 2, 4, 7, 11, 15, 17, 18, 19};
static constexpr int32_t BISHOP_MAX_MOBILITY_IN_A_ROW_BONUS[8] = {-14, -6, 1, 4, 6, 7, 9, 11};
static constexpr int32_t BISHOP_UNASSAILABLE_BY_DIST_FROM_EKING[9] = {0, 38, 30, 18, 8, 4, 0, -10, -16};

static constexpr int32_t ROOK_ON_FULL_OPEN_BY_DIST_FROM_EKING[8] = {24, 22, 17, 14, 13, 13, 12, 12};
static constexpr int32_t ROOK_ON_HALF_OPEN_WITH_ENEMY_BY_DIST_FROM_EKING[8] = {12, 11, 9, 9, 8, 8, 8, 7};
static constexpr int32_t ROOK_ON_HALF_OPEN_WITH_FRIEND_BY_DIST_FROM_EKING[8] = {13, 12, 11, 11, 9, 9, 9, 8};
static constexpr RANK_TABLE ROOK_BEHIND_PASSER_BY_PASSER_RANK = ByRelativeRank({0, 0, 0, 1, 6, 12, 17, 25, 0});
static constexpr RANK_TABLE ROOK_LEADS_PASSER_BY_PASSER_RANK = ByRelativeRank({0, 0, -3, -5, -9, -13, -16, -22, 0});
static constexpr int32_t ROOK_VALUE_AS_PAWNS_COME_OFF[9] = {55, 44, 33, 22, 11, 0, -12, -24, -36};
static constexpr int32_t ROOK_MOBILITY_BY_SQUARES[15] = {-28, -24, -20, -14, -7, -2, 0, 4, 8, 12, 15, 17, 19, 21, 22};
static constexpr int32_t ROOK_MAX_MOBILITY_IN_A_ROW_BONUS[8] = {-15, -6, 0, 4, 8, 8, 8, 8};
// Eighths by the opponent's army scaler.
static constexpr int32_t REDUCED_MATERIAL_UP_SCALER[32] = {
    8, 8, 8, 8, 8, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 5,
    4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0, 0, 0, 0,
};

static constexpr int32_t QUEEN_OUT_EARLY[5] = {0, -14, -22, -26, -33};
static constexpr int32_t QUEEN_KING_TROPISM[8] = {0, 39, 35, 28, 24, 17, 16, 15};
static constexpr int32_t QUEEN_MOBILITY_BY_SQUARES[28] = {
    -30, -26, -22, -17, -11, -8, -4, -2, -1, 2, 4, 7, 10, 12, 14, 15, 16, 17, 18, 19, 20, 20, 21, 21, 22, 22, 23, 23,
};
// clang-format on

static constexpr COOR cKnightAtHome[2][2] = {{B8, G8}, {B1, G1}};
static constexpr COOR cBishopAtHome[2][2] = {{C8, F8}, {C1, F1}};

// Dark squares, then light squares (bit 0 = a8 is light).
static constexpr BITBOARD BB_LIGHT_SQUARES = 0xAA55AA55AA55AA55ull;
// Entry 1 is the light set, matching the 0 or 1 that EvalBishop derives from g_fIsWhiteSquare.
static constexpr BITBOARD bbColorSq[2] = {~BB_LIGHT_SQUARES, BB_LIGHT_SQUARES};

// From a knight to the square diagonally behind it on the left; the other support is two files right of it.
static constexpr int32_t iPawnStart[2] = {-17, 15};
// Adding 2 to the left support square gives the right one. A white knight on e5 is 0x34: plus 15
// is 0x43 (d4), and plus 2 more is 0x45 (f4).
static constexpr int32_t SECOND_SUPPORT_STEP = 2;

// Also the highest index of KNIGHT_WITH_N_PAWNS_SUPPORTING, so the two must change together.
static constexpr uint32_t MAX_SUPPORTING_PAWNS = 2;
static constexpr int32_t ROOK_ON_SEVENTH = 22;
static constexpr int32_t ROOK_SHUT_IN_BY_KING = -40;
static constexpr uint32_t ROOK_SHUT_IN_MOBILITY = 2;
static constexpr int32_t QUEEN_NEAR_ENEMY_KING_PER_SQUARE = 8;
// Starting credit for each bishop, from which its own side's stationary pawns on its colour are
// then deducted.
static constexpr int32_t BISHOP_COLOR_BASE = 16;

// Rooks, queens and kings are evaluated apart; no other code stands in a piece list.
static void InvalidEvaluator(POSITION *, COOR, PAWN_HASH_ENTRY *) {
    // Reached if a king or pawn code turns up beyond slot 0 of a piece list, since EvalAllPieces
    // takes rooks and queens out before using the jump table.
    UtilPanic(SHOULD_NOT_GET_HERE, nullptr, nullptr, nullptr, nullptr, "eval", __LINE__);
}

// All evaluators share this signature, so EvalQueen and InvalidEvaluator accept a pawn-hash entry
// that they do not use.
typedef void (*PIECE_EVALUATOR)(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash);

// Knights and bishops by piece code.
static const PIECE_EVALUATOR JumpTable[14] = {
    InvalidEvaluator, InvalidEvaluator, InvalidEvaluator, InvalidEvaluator, EvalKnight,       EvalKnight,
    EvalBishop,       EvalBishop,       InvalidEvaluator, InvalidEvaluator, InvalidEvaluator, InvalidEvaluator,
    InvalidEvaluator, InvalidEvaluator,
};

// King distance of two on-board squares.
static inline uint32_t Distance(COOR a, COOR b) { return g_pDistance[static_cast<int32_t>(a) - static_cast<int32_t>(b)]; }

// No enemy pawn that can still move stands on a neighbouring file ahead of the square.
static inline bool IsUnassailable(const PAWN_HASH_ENTRY *pHash, COOR c, uint32_t uColor) {
    uint32_t uEnemy = FLIP(uColor);
    // Stationary pawns are those blocked by any pawn or found backward by the pawn pass. They are
    // left out because they are not expected to advance and challenge the square, so a square can
    // count as an outpost even with such a pawn on a neighbouring file.
    BITBOARD bbMobile = pHash->bbPawnLocations[uEnemy] & ~pHash->bbStationaryPawns[uEnemy];
    return (bbMobile & BBPRECEEDING_RANKS[RowOf(c)][uColor] & BBADJACENT_FILES[FILE_OF(c)]) == 0;
}

// Placement, pawns left, outpost, closed centre and mobility of a knight.
void EvalKnight(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash) {
    // The colour is read from the board, so the piece must really stand on c when an evaluator is
    // called.
    uint32_t uColor = PIECE_COLOR(pos->rgSquare[c].pPiece);
    uint32_t uEnemy = FLIP(uColor);
    // EvalQueen reads this count later, which is one reason why minor pieces must be evaluated
    // before queens.
    if (c == cKnightAtHome[uColor][0] || c == cKnightAtHome[uColor][1]) pos->uMinorsAtHome[uColor]++;

    uint32_t d = Distance(c, pos->cPieceList[uEnemy][0]);
    // Terms aimed at the enemy king go to iTropism and stay separate from the ordinary iScore
    // total.
    pos->iTropism[uColor] += KNIGHT_KING_TROPISM_BONUS[d];
    pos->iScore[uColor] += KNIGHT_CENTRALITY_BONUS[Square64(c)] + KNIGHT_VALUE_AS_PAWNS_COME_OFF[pos->uPawnCount[uColor]];

    // Pawn support is not required here: an unassailable knight without any still earns the
    // distance bonus. EvalBishop is stricter and demands a defending pawn.
    if (IsUnassailable(pHash, c, uColor)) {
        uint32_t n = 0;
        COOR cSupport = static_cast<COOR>(static_cast<int32_t>(c) + iPawnStart[uColor]);
        for (uint32_t u = 0; u < MAX_SUPPORTING_PAWNS; u++) {
            // The board test comes first because a knight on an edge file or its own back rank has
            // support squares outside the board, which must not be read.
            if (IS_ON_BOARD(cSupport) && pos->rgSquare[cSupport].pPiece == RELATIVE_PIECE(PAWN, uColor)) n++;
            cSupport = static_cast<COOR>(static_cast<int32_t>(cSupport) + SECOND_SUPPORT_STEP);
        }
        // With one supporting pawn and the enemy king 3 squares away, b is 7 + 22 = 29.
        int32_t b = KNIGHT_WITH_N_PAWNS_SUPPORTING[n] + KNIGHT_UNASSAILABLE_BY_DIST_FROM_EKING[d];
        pos->iTropism[uColor] += b;
        // Only the light-squared bishops have a counter, so a dark-squared one exists when the
        // total differs from the light count.
        bool fEnemyBishopOnColor = g_fIsWhiteSquare[c]
                                       ? pos->uLightSqBishopCount[uEnemy] != 0
                                       : pos->uPieceCount[uEnemy][BISHOP] != pos->uLightSqBishopCount[uEnemy];
        // An enemy bishop that can contest the square takes back half the bonus, unless two pawns
        // support the knight. In the example above, iTropism keeps 29 while iScore loses 14.
        if (n < MAX_SUPPORTING_PAWNS && fEnemyBishopOnColor) pos->iScore[uColor] -= b / 2;
    }

    // This value can be earned twice: for standing directly in front of a stationary enemy pawn,
    // and for having no own pawn on the file. A knight on its sixth rank gets 9 for either and 18
    // for both.
    int32_t iInteresting = KNIGHT_ON_INTERESTING_SQUARE_BY_RANK[uColor][RANK_OF(c)];
    COOR cAhead = static_cast<COOR>(static_cast<int32_t>(c) + PAWN_AHEAD[uColor]);
    if (IS_ON_BOARD(cAhead) && (pHash->bbStationaryPawns[uEnemy] & BBSQUARE(cAhead))) pos->iScore[uColor] += iInteresting;
    // The per-file counts are shifted by one so that the files beside the board have zero entries;
    // hence the + 1 wherever they are read.
    if (pHash->uCountPerFile[uColor][FILE_OF(c) + 1] == 0) pos->iScore[uColor] += iInteresting;

    pos->iScore[uColor] += KNIGHT_IN_CLOSED_POSITION[pos->uClosedScaler];

    uint32_t m = KnightMobility(pos, c, uColor);
    pos->iScore[uColor] += KNIGHT_MOBILITY_BY_COUNT[m];
    // There is one trapped square per colour, so a later piece with no mobility overwrites an
    // earlier one. Given the order in EvalAllPieces, a queen replaces a rook, and a rook replaces
    // a minor piece.
    if (m == 0) pos->cTrapped[uColor] = c;
}

// Pawns on the bishop's colour, closed centre, mobility and outpost of a bishop.
void EvalBishop(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash) {
    uint32_t uColor = PIECE_COLOR(pos->rgSquare[c].pPiece);
    uint32_t uEnemy = FLIP(uColor);
    if (c == cBishopAtHome[uColor][0] || c == cBishopAtHome[uColor][1]) pos->uMinorsAtHome[uColor]++;
    BITBOARD bbSameColor = bbColorSq[g_fIsWhiteSquare[c] ? 1 : 0];

    // Two stationary own pawns on d5 and e4 cost a light-squared bishop 12 each, so t ends at 16 -
    // 24 = -8. With no such pawns the full 16 remains.
    int32_t t = BISHOP_COLOR_BASE;
    BITBOARD bb = pHash->bbStationaryPawns[uColor] & bbSameColor;
    while (bb) t += STATIONARY_PAWN_ON_BISHOP_COLOR[Square64(CoorFromBitBoardRank8ToRank1(&bb))];
    pos->iScore[uColor] += t;

    // Stationary pawns of both colours are masked out, so own ones are not charged a second time
    // below and enemy ones are not counted at all.
    BITBOARD bbNonStationary = bbSameColor & ~(pHash->bbStationaryPawns[BLACK] | pHash->bbStationaryPawns[WHITE]);
    // Each bishop overwrites this field, so after the pass it describes the last bishop evaluated,
    // whichever side it belongs to.
    pos->bbBishopColorNonStationary = bbNonStationary;

    int32_t u = 0;
    bb = pHash->bbPawnLocations[uColor] & bbNonStationary;
    while (bb) u += TRANSIENT_PAWN_ON_BISHOP_COLOR[Square64(CoorFromBitBoardRank8ToRank1(&bb))];
    bb = pHash->bbPawnLocations[uEnemy] & bbNonStationary;
    while (bb) {
        COOR cPawn = CoorFromBitBoardRank8ToRank1(&bb);
        // Enemy pawns matter only when another enemy pawn protects them, and then at half weight.
        // The halving is done per pawn and rounds toward zero: two pawns worth -5 each add -4 in
        // total. The pawn attack marks must already be in place.
        if (*AttackWord(pos, cPawn, uEnemy) & ATTACK_PAWN) u += TRANSIENT_PAWN_ON_BISHOP_COLOR[Square64(cPawn)] / 2;
    }
    pos->iScore[uColor] += u + BISHOP_IN_CLOSED_POSITION[pos->uClosedScaler];

    uint32_t uMaxInRow = 0;
    uint32_t uMobility = BishopMobility(pos, c, uColor, &uMaxInRow);
    pos->iScore[uColor] += BISHOP_MOBILITY_BY_SQUARES[uMobility] + BISHOP_MAX_MOBILITY_IN_A_ROW_BONUS[uMaxInRow];
    if (uMobility == 0) pos->cTrapped[uColor] = c;

    // The table turns negative at long range, so a protected, unassailable bishop 7 squares from
    // the enemy king is charged 10 points.
    if (IsUnassailable(pHash, c, uColor) && (*AttackWord(pos, c, uColor) & ATTACK_PAWN)) {
        pos->iTropism[uColor] += BISHOP_UNASSAILABLE_BY_DIST_FROM_EKING[Distance(c, pos->cPieceList[uEnemy][0])];
    }
}

// A rook shut in on its back rank by its own uncastled-looking king.
static bool IsShutInByKing(const POSITION *pos, COOR c, uint32_t uColor) {
    // Slot 0 of each piece list holds the king, and other code here depends on that too.
    COOR cKing = pos->cPieceList[uColor][0];
    uint32_t uBackRank = (uColor == WHITE) ? 1 : 8;
    if (RANK_OF(c) != uBackRank || RANK_OF(cKing) != uBackRank) return false;
    uint32_t uKingFile = FILE_OF(cKing);
    // The rook must stand between the king and the nearer edge. With a white king on g1, a rook on
    // h1 is shut in but one on f1 is not. A king on the d or e file never counts.
    if (uKingFile >= 5) return FILE_OF(c) > uKingFile;
    if (uKingFile <= 2) return FILE_OF(c) < uKingFile;
    return false;
}

// Open files, passers on the file, the seventh rank, pawns left and mobility of a rook.
void EvalRook(POSITION *pos, COOR c, PAWN_HASH_ENTRY *pHash) {
    uint32_t uColor = PIECE_COLOR(pos->rgSquare[c].pPiece);
    uint32_t uEnemy = FLIP(uColor);
    uint32_t uFile = FILE_OF(c);
    COOR cEnemyKing = pos->cPieceList[uEnemy][0];
    pos->cPiece = c;
    // Only the file distance to the enemy king matters for the open-file tables, not the king-move
    // distance used for the other pieces.
    uint32_t F = FileDistance(c, cEnemyKing);

    bool fOwnPawns = pHash->uCountPerFile[uColor][uFile + 1] != 0;
    bool fEnemyPawns = pHash->uCountPerFile[uEnemy][uFile + 1] != 0;
    // The three branches cover a file with own pawns only, enemy pawns only, and none. A file with
    // pawns of both colours scores nothing.
    if (fOwnPawns && !fEnemyPawns) {
        pos->iScore[uColor] += ROOK_ON_HALF_OPEN_WITH_FRIEND_BY_DIST_FROM_EKING[F];
        BITBOARD bb = pHash->bbPasserLocations[uColor] & BBFILE[uFile];
        while (bb) {
            COOR cPasser = CoorFromBitBoardRank8ToRank1(&bb);
            // Coordinates grow from rank 8 down to rank 1, so for white a smaller value is further
            // advanced. A white rook on a1 (0x70) is behind a passer on a6 (0x20) and gains 17;
            // standing in front of it would cost 16.
            bool fRookBehind = (uColor == WHITE) ? cPasser < c : cPasser > c;
            pos->iScore[uColor] += fRookBehind ? ROOK_BEHIND_PASSER_BY_PASSER_RANK[uColor][RANK_OF(cPasser)]
                                               : ROOK_LEADS_PASSER_BY_PASSER_RANK[uColor][RANK_OF(cPasser)];
        }
    } else if (!fOwnPawns && fEnemyPawns) {
        pos->iScore[uColor] += ROOK_ON_HALF_OPEN_WITH_ENEMY_BY_DIST_FROM_EKING[F];
        BITBOARD bb = pHash->bbPasserLocations[uEnemy] & BBFILE[uFile];
        // Just the first passer found from rank 8 downward is used, even if the file holds more.
        // The rook is credited with a quarter of the value that passer has for its owner.
        if (bb) {
            COOR cPasser = CoorFromBitBoardRank8ToRank1(&bb);
            pos->iScore[uColor] += PASSER_BY_RANK[uEnemy][RANK_OF(cPasser)] / 4;
        }
    } else if (!fOwnPawns && !fEnemyPawns) {
        pos->iScore[uColor] += ROOK_ON_FULL_OPEN_BY_DIST_FROM_EKING[F];
    }

    uint32_t uRelRank = RelativeRank(c, uColor);
    // The eighth rank counts as well as the seventh, provided the enemy king is also on one of
    // those two ranks.
    if (uRelRank >= 7 && RelativeRank(cEnemyKing, uColor) >= 7) pos->iScore[uColor] += ROOK_ON_SEVENTH;

    pos->iScore[uColor] += ROOK_VALUE_AS_PAWNS_COME_OFF[pos->uPawnCount[uColor]];

    uint32_t uMaxInRow = 0;
    uint32_t T = RookMobility(pos, c, uColor, &uMaxInRow);
    // Only the mobility term is scaled, and the + 1 keeps it from vanishing entirely. For 14
    // squares (22 points), a scaler entry of 8 gives 9 * 22 / 8 = 24, while an entry of 0 gives 22
    // / 8 = 2.
    pos->iScore[uColor] += ((REDUCED_MATERIAL_UP_SCALER[pos->uArmyScaler[uEnemy]] + 1) * ROOK_MOBILITY_BY_SQUARES[T]) / 8 +
                           ROOK_MAX_MOBILITY_IN_A_ROW_BONUS[uMaxInRow];
    if (T <= ROOK_SHUT_IN_MOBILITY) {
        if (T == 0) pos->cTrapped[uColor] = c;
        // The king test runs only for rooks with at most two squares, and its penalty comes on top
        // of the low mobility score.
        if (IsShutInByKing(pos, c, uColor)) pos->iScore[uColor] += ROOK_SHUT_IN_BY_KING;
    }
}

// An early queen, or one near the enemy king, and its mobility.
void EvalQueen(POSITION *pos, COOR c, PAWN_HASH_ENTRY *) {
    uint32_t uColor = PIECE_COLOR(pos->rgSquare[c].pPiece);
    uint32_t uEnemy = FLIP(uColor);
    pos->cPiece = c;
    // While the king is uncastled and a minor piece is still at home, the queen gets no credit for
    // nearing the enemy king, even if she has not left the back rank.
    if (!pos->fCastled[uColor] && pos->uMinorsAtHome[uColor] > 0) {
        // Either back rank exempts the queen, whatever her colour. The four home squares of the
        // minor pieces limit the index to 4, as long as the count began at zero.
        if (RANK_OF(c) != 1 && RANK_OF(c) != 8) pos->iScore[uColor] += QUEEN_OUT_EARLY[pos->uMinorsAtHome[uColor]];
    } else {
        pos->iScore[uColor] += QUEEN_KING_TROPISM[Distance(c, pos->cPieceList[uEnemy][0])];
    }
    uint32_t uNear = 0;
    // QueenMobility returns the mobility count and reports a second count through uNear, worth 8
    // points per unit.
    uint32_t m = QueenMobility(pos, c, uColor, &uNear);
    pos->iScore[uColor] += QUEEN_MOBILITY_BY_SQUARES[m] + QUEEN_NEAR_ENEMY_KING_PER_SQUARE * static_cast<int32_t>(uNear);
    if (m == 0) pos->cTrapped[uColor] = c;
}

// Rook and queen lists hold as many pieces as a piece list can, whatever a position text put there.
void EvalAllPieces(POSITION *pos, PAWN_HASH_ENTRY *pHash) {
    // Within each stage the side to move goes first.
    uint32_t uOrder[2] = {pos->uToMove, FLIP(pos->uToMove)};
    COOR cRooks[2][MAX_PIECES];
    COOR cQueens[2][MAX_PIECES];
    uint32_t uRooks[2] = {0, 0};
    uint32_t uQueens[2] = {0, 0};
    for (uint32_t uColor : uOrder) {
        // The count at index 0 is the length of the whole list including the king, so the loop
        // starts at 1 to skip him.
        for (uint32_t u = 1; u < pos->uPieceCount[uColor][0]; u++) {
            COOR c = pos->cPieceList[uColor][u];
            PIECE p = pos->rgSquare[c].pPiece;
            if (IS_ROOK(p)) {
                // Rooks and queens are only collected here and are scored after both sides' minor
                // pieces.
                cRooks[uColor][uRooks[uColor]++] = c;
            } else if (IS_QUEEN(p)) {
                cQueens[uColor][uQueens[uColor]++] = c;
            } else {
                JumpTable[p](pos, c, pHash);
            }
        }
    }
    for (uint32_t uColor : uOrder) {
        for (uint32_t u = 0; u < uRooks[uColor]; u++) EvalRook(pos, cRooks[uColor][u], pHash);
    }
    // Queens come last, when uMinorsAtHome is complete for both colours. Scoring one earlier could
    // miss undeveloped pieces and choose the wrong branch in EvalQueen.
    for (uint32_t uColor : uOrder) {
        for (uint32_t u = 0; u < uQueens[uColor]; u++) EvalQueen(pos, cQueens[uColor][u], pHash);
    }
}
