// Passed pawns against pieces and kings, and pawn races against a bare king.
#include "eval/evalint.h"
#include "position/data.h"

// clang-format off
// Eighths of the king-proximity term by the opponent's army scaler.
static constexpr int32_t PASSER_MATERIAL_UP_SCALER[32] = {
    8, 8, 8, 8, 8, 8, 7, 7, 7, 6, 7, 5, 4, 5, 4, 3,
    2, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

static constexpr int32_t RACER_WINS_RACE = 850;
static constexpr int32_t RACE_COST_PER_MOVE = 4;
static constexpr uint32_t NO_RACE = 99;
static constexpr uint32_t QUEENING_RANK[2] = {1, 8};
static constexpr uint32_t JUMPING_RANK[2] = {7, 2};
static constexpr int32_t PROXIMITY_BASE = 8;
static constexpr int32_t PROXIMITY_PER_FILE = 4;
static constexpr int32_t PROXIMITY_KING_BEHIND = 10;

// King distance of two on-board squares.
static inline uint32_t Distance(COOR a, COOR b) { return g_pDistance[static_cast<int32_t>(a) - static_cast<int32_t>(b)]; }

// A square is on the row of cPasser or ahead of it, seen from the passer's colour.
static inline bool IsLevelOrAhead(COOR c, COOR cPasser, uint32_t uColor) {
    return (uColor == WHITE) ? RowOf(c) <= RowOf(cPasser) : RowOf(c) >= RowOf(cPasser);
}

// Who controls the square in front, how near both kings are, and who has more pieces.
static void EvalOnePasser(POSITION *pos, COOR cPasser, uint32_t uColor) {
    uint32_t uEnemy = FLIP(uColor);
    int32_t v = PASSER_BY_RANK[uColor][RANK_OF(cPasser)];

    COOR cFront = static_cast<COOR>(static_cast<int32_t>(cPasser) + PAWN_AHEAD[uColor]);
    int32_t iSwap = SwapOutcome(pos, cFront);
    bool fEnemyWins = (uEnemy == WHITE) ? iSwap > 0 : iSwap < 0;
    PIECE pFront = pos->rgSquare[cFront].pPiece;
    if (fEnemyWins) {
        pos->iScore[uColor] -= v / 4 + v / 16;
    } else if (iSwap == 0 && IS_OCCUPIED(pFront) && PIECE_COLOR(pFront) == uEnemy) {
        pos->iScore[uColor] -= v / 4;
    }

    COOR cOwnKing = pos->cPieceList[uColor][0];
    COOR cEnemyKing = pos->cPieceList[uEnemy][0];
    int32_t t = PROXIMITY_BASE - static_cast<int32_t>(Distance(cPasser, cOwnKing));
    if (IsLevelOrAhead(cEnemyKing, cPasser, uColor)) {
        t += PROXIMITY_PER_FILE * static_cast<int32_t>(FileDistance(cEnemyKing, cPasser));
    } else {
        t += PROXIMITY_PER_FILE * static_cast<int32_t>(Distance(cPasser, cEnemyKing)) + PROXIMITY_KING_BEHIND;
    }
    pos->iScore[uColor] += (t * PASSER_MATERIAL_UP_SCALER[pos->uArmyScaler[uEnemy]]) / 8;

    if (pos->uPieceCount[uColor][0] > pos->uPieceCount[uEnemy][0]) pos->iScore[uColor] += v / 2;
}

// Every passer of both sides, then a bonus per passer that grows as the opponent's pieces come off.
void EvalPassers(POSITION *pos, PAWN_HASH_ENTRY *pHash) {
    uint32_t uCount[2] = {0, 0};
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        BITBOARD bb = pHash->bbPasserLocations[uColor];
        uCount[uColor] = CountBits(bb);
        while (bb) EvalOnePasser(pos, CoorFromBitBoardRank8ToRank1(&bb), uColor);
    }
    pos->iScore[WHITE] += static_cast<int32_t>(uCount[WHITE]) * PASSER_BONUS_AS_MATERIAL_COMES_OFF[pos->uArmyScaler[BLACK]];
    pos->iScore[BLACK] += static_cast<int32_t>(uCount[BLACK]) * PASSER_BONUS_AS_MATERIAL_COMES_OFF[pos->uArmyScaler[WHITE]];
}

// The number of moves a passer needs to queen when the defending king cannot catch it, else NO_RACE.
static uint32_t RacerMoves(const POSITION *pos, COOR cPasser, uint32_t uColor) {
    uint32_t uEnemy = FLIP(uColor);
    COOR cEnemyKing = pos->cPieceList[uEnemy][0];
    COOR cOwnKing = pos->cPieceList[uColor][0];
    COOR cQueen = SQUARE_FROM_FILE_RANK(FILE_OF(cPasser), QUEENING_RANK[uColor]);
    uint32_t uMoves = static_cast<uint32_t>(AbsDiff(static_cast<int32_t>(RowOf(cPasser)), static_cast<int32_t>(RowOf(cQueen))));
    if (RANK_OF(cPasser) == JUMPING_RANK[uColor]) {
        COOR cOne = static_cast<COOR>(static_cast<int32_t>(cPasser) + PAWN_AHEAD[uColor]);
        COOR cTwo = static_cast<COOR>(static_cast<int32_t>(cOne) + PAWN_AHEAD[uColor]);
        if (IS_EMPTY(pos->rgSquare[cOne].pPiece) && IS_EMPTY(pos->rgSquare[cTwo].pPiece)) uMoves--;
    }
    uint32_t uBest = NO_RACE;
    uint32_t kd = Distance(cEnemyKing, cQueen);
    if (kd != 0 && pos->uToMove == uEnemy) kd--;
    if (uMoves < kd) uBest = uMoves;
    // The own king escorting the passer to its queening square.
    if (Distance(cOwnKing, cQueen) <= 1 && Distance(cOwnKing, cPasser) <= 1) {
        uint32_t uEscorted = uMoves;
        if (FILE_OF(cOwnKing) == FILE_OF(cPasser)) {
            bool fRookPawn = FILE_OF(cPasser) == 0 || FILE_OF(cPasser) == 7;
            uEscorted = fRookPawn ? NO_RACE : uMoves + 1;
        }
        if (uEscorted < uBest) uBest = uEscorted;
    }
    return uBest;
}

// By the square rule, the side whose passer queens first unstoppably against a bare king.
uint32_t EvalPasserRaces(POSITION *pos, PAWN_HASH_ENTRY *pHash) {
    uint32_t uBest[2] = {NO_RACE, NO_RACE};
    FLAG fFlag[2];
    fFlag[BLACK] = (RANK_OF(pos->cPieceList[BLACK][0]) <= 3 && pos->uPawnCount[BLACK] > 0) ? TRUE : FALSE;
    fFlag[WHITE] = (RANK_OF(pos->cPieceList[WHITE][0]) >= 6 && pos->uPawnCount[WHITE] > 0) ? TRUE : FALSE;
    if ((pHash->bbPasserLocations[BLACK] | pHash->bbPasserLocations[WHITE]) == 0) return 0;

    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        uint32_t uEnemy = FLIP(uColor);
        if (pos->uPieceCount[uEnemy][0] != 1) continue;
        COOR cEnemyKing = pos->cPieceList[uEnemy][0];
        BITBOARD bb = pHash->bbPasserLocations[uColor];
        while (bb) {
            COOR cPasser = CoorFromBitBoardRank8ToRank1(&bb);
            if (pos->uToMove == uEnemy && Distance(cEnemyKing, cPasser) == 1) continue;
            uint32_t u = RacerMoves(pos, cPasser, uColor);
            if (u < uBest[uColor]) uBest[uColor] = u;
            fFlag[uColor] = TRUE;
        }
    }

    if (uBest[WHITE] < uBest[BLACK] && !fFlag[BLACK]) {
        pos->iScore[WHITE] += RACER_WINS_RACE - RACE_COST_PER_MOVE * static_cast<int32_t>(uBest[WHITE]);
        return 1;
    }
    if (uBest[BLACK] < uBest[WHITE] && !fFlag[WHITE]) {
        pos->iScore[BLACK] += RACER_WINS_RACE - RACE_COST_PER_MOVE * static_cast<int32_t>(uBest[BLACK]);
        return 1;
    }
    return 0;
}
