// Attack words and mobility: the walks of knights and sliders and what they do on each square.
#include "eval/evalint.h"

#include <cstring>

#include "position/data.h"
#include "system/util.h"

// What a walk does on a visited square, by the walker's colour and the code
// standing there: whether the square adds mobility, and whether the walk
// stops there or goes on, possibly as an x-ray.
enum MOBILITY_ACTION : uint8_t {
    // Counts unless the enemy covers the square with a cheaper attacker; goes on, or stops.
    COUNT_UNCOVERED_GO,
    COUNT_UNCOVERED_STOP,
    // An enemy piece the walker may take that shields what lies behind: counts and stops.
    COUNT_STOP,
    // A more valuable enemy piece: counts and the line goes on as an x-ray.
    COUNT_XRAY,
    // An own piece that does not move along the walker's line ends it.
    STOP,
    // An own piece moving along the same line: the walk goes on behind it as an x-ray.
    XRAY,
    // A rook that sees an own rook: x-ray on, and a bonus for the connection.
    ROOK_SEES_ROOK,
    // A queen behind an own bishop keeps going only along the diagonal, behind a rook only along the line.
    QUEEN_SEES_BISHOP,
    QUEEN_SEES_ROOK,
    // An own pawn in a bishop's way counts when it is not stuck on the bishop's colour.
    BISHOP_SEES_PAWN,
    // No piece code 1 stands on a consistent board.
    INVALID,
};

// Each rook of a pair that sees the other earns this for itself.
static constexpr int32_t ROOKS_CONNECTED_ON_ROW = 4;
static constexpr int32_t ROOKS_CONNECTED_ON_FILE = 7;

// Direction lists, each ended by 0.
static constexpr int32_t BISHOP_DELTAS[] = {-17, -15, 15, 17, 0};
static constexpr int32_t ROOK_DELTAS[] = {-1, 1, 16, -16, 0};
static constexpr int32_t KNIGHT_DELTAS[] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
static constexpr int32_t QUEEN_DELTAS[] = {-17, -16, -15, -1, 1, 17, 15, 16, 0};

// The twin cells of a row are its eight off-board cells, one block of memory per row.
void ClearAttackTables(POSITION *pos) {
    for (COOR cRow = 0; cRow < 128; cRow += 16) memset(&pos->rgSquare[cRow | 8], 0, 8 * sizeof(SQUARE));
}

// Pawn attacks: black pawns hit s + 15 and s + 17, white pawns s - 17 and s - 15.
void MarkPawnAttacks(POSITION *pos) {
    static constexpr int32_t PAWN_CAPTURE_DELTAS[2][2] = {{15, 17}, {-17, -15}};
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        for (uint32_t u = 0; u < pos->uPawnCount[uColor]; u++) {
            COOR cPawn = pos->cPawnList[uColor][u];
            for (int32_t iDelta : PAWN_CAPTURE_DELTAS[uColor]) {
                COOR c = static_cast<COOR>(static_cast<int32_t>(cPawn) + iDelta);
                if (IS_ON_BOARD(c)) *AttackWord(pos, c, uColor) |= ATTACK_PAWN;
            }
        }
    }
}

static constexpr ATTACK_BITV BY_PAWN = ATTACK_PAWN;
static constexpr ATTACK_BITV BY_PAWN_MINOR = ATTACK_PAWN | ATTACK_MINOR;
static constexpr ATTACK_BITV BY_PAWN_MINOR_ROOK = ATTACK_PAWN | ATTACK_MINOR | ATTACK_ROOK;

static inline bool SharesRowOrFile(COOR a, COOR b) { return RowOf(a) == RowOf(b) || FILE_OF(a) == FILE_OF(b); }

// Actions by [walker's colour][code on the visited square]: empty, (1), bp, wp, bn, wn, bb, wb, br, wr, bq, wq, bk, wk.
typedef MOBILITY_ACTION ACTION_TABLE[2][14];
// clang-format off
static constexpr ACTION_TABLE BISHOP_ACTIONS = {
    {COUNT_UNCOVERED_GO, INVALID, BISHOP_SEES_PAWN, COUNT_UNCOVERED_STOP, STOP, COUNT_STOP,
     XRAY, COUNT_STOP, STOP, COUNT_XRAY, XRAY, COUNT_XRAY, STOP, COUNT_XRAY},
    {COUNT_UNCOVERED_GO, INVALID, COUNT_UNCOVERED_STOP, BISHOP_SEES_PAWN, COUNT_STOP, STOP,
     COUNT_STOP, XRAY, COUNT_XRAY, STOP, COUNT_XRAY, XRAY, COUNT_XRAY, STOP},
};

static constexpr ACTION_TABLE KNIGHT_ACTIONS = {
    {COUNT_UNCOVERED_GO, INVALID, STOP, COUNT_UNCOVERED_STOP, STOP, COUNT_STOP,
     STOP, COUNT_STOP, STOP, COUNT_STOP, STOP, COUNT_STOP, STOP, COUNT_STOP},
    {COUNT_UNCOVERED_GO, INVALID, COUNT_UNCOVERED_STOP, STOP, COUNT_STOP, STOP,
     COUNT_STOP, STOP, COUNT_STOP, STOP, COUNT_STOP, STOP, COUNT_STOP, STOP},
};

static constexpr ACTION_TABLE ROOK_ACTIONS = {
    {COUNT_UNCOVERED_GO, INVALID, STOP, COUNT_UNCOVERED_STOP, STOP, COUNT_UNCOVERED_STOP,
     STOP, COUNT_UNCOVERED_STOP, ROOK_SEES_ROOK, COUNT_STOP, XRAY, COUNT_XRAY, STOP, COUNT_XRAY},
    {COUNT_UNCOVERED_GO, INVALID, COUNT_UNCOVERED_STOP, STOP, COUNT_UNCOVERED_STOP, STOP,
     COUNT_UNCOVERED_STOP, STOP, COUNT_STOP, ROOK_SEES_ROOK, COUNT_XRAY, XRAY, COUNT_XRAY, STOP},
};

static constexpr ACTION_TABLE QUEEN_ACTIONS = {
    {COUNT_UNCOVERED_GO, INVALID, STOP, COUNT_UNCOVERED_STOP, STOP, COUNT_UNCOVERED_STOP,
     QUEEN_SEES_BISHOP, COUNT_UNCOVERED_STOP, QUEEN_SEES_ROOK, COUNT_UNCOVERED_STOP, XRAY, COUNT_STOP,
     STOP, COUNT_STOP},
    {COUNT_UNCOVERED_GO, INVALID, COUNT_UNCOVERED_STOP, STOP, COUNT_UNCOVERED_STOP, STOP,
     COUNT_UNCOVERED_STOP, QUEEN_SEES_BISHOP, COUNT_UNCOVERED_STOP, QUEEN_SEES_ROOK, COUNT_STOP, XRAY,
     COUNT_STOP, STOP},
};
// clang-format on

// Does the action of the code on c: counts mobility, switches the walk to an
// x-ray; false when the walk stops there. The cheaper enemy attackers that
// make a square not count, and the x-ray flag, belong to the walker's kind.
template <ATTACK_BITV CHEAPER, ATTACK_BITV XRAY_FLAG>
static inline bool Visit(POSITION *pos, COOR c, uint32_t uColor, MOBILITY_ACTION eAction, uint32_t *puMobility,
                         ATTACK_BITV *pbvFlag) {
    // Most visited squares are empty.
    if (eAction == COUNT_UNCOVERED_GO) {
        if ((*AttackWord(pos, c, FLIP(uColor)) & CHEAPER) == 0) (*puMobility)++;
        return true;
    }
    switch (eAction) {
    case COUNT_UNCOVERED_STOP:
        if ((*AttackWord(pos, c, FLIP(uColor)) & CHEAPER) == 0) (*puMobility)++;
        return false;
    case COUNT_STOP:
        (*puMobility)++;
        return false;
    case COUNT_XRAY:
        (*puMobility)++;
        *pbvFlag = XRAY_FLAG;
        return true;
    case STOP:
        return false;
    case XRAY:
        *pbvFlag = XRAY_FLAG;
        return true;
    case ROOK_SEES_ROOK:
        *pbvFlag = XRAY_ROOK;
        pos->iScore[uColor] += (RowOf(c) == RowOf(pos->cPiece)) ? ROOKS_CONNECTED_ON_ROW : ROOKS_CONNECTED_ON_FILE;
        return true;
    case QUEEN_SEES_BISHOP:
        *pbvFlag = XRAY_QUEEN;
        return !SharesRowOrFile(c, pos->cPiece);
    case QUEEN_SEES_ROOK:
        *pbvFlag = XRAY_QUEEN;
        return SharesRowOrFile(c, pos->cPiece);
    case BISHOP_SEES_PAWN:
        if (pos->bbBishopColorNonStationary & BBSQUARE(c)) (*puMobility)++;
        return false;
    default:
        UtilPanic(SHOULD_NOT_GET_HERE, nullptr, nullptr, nullptr, nullptr, "eval", __LINE__);
    }
}

// Knight steps: marks the eight targets and counts mobility.
uint32_t KnightMobility(POSITION *pos, COOR cFrom, uint32_t uColor) {
    uint32_t uMobility = 0;
    ATTACK_BITV bvUnusedFlag = ATTACK_MINOR;
    const MOBILITY_ACTION *pActions = KNIGHT_ACTIONS[uColor];
    for (const int32_t *p = KNIGHT_DELTAS; *p != 0; p++) {
        COOR c = static_cast<COOR>(static_cast<int32_t>(cFrom) + *p);
        if (!IS_ON_BOARD(c)) continue;
        *AttackWord(pos, c, uColor) |= ATTACK_MINOR;
        (void)Visit<BY_PAWN, XRAY_MINOR>(pos, c, uColor, pActions[pos->rgSquare[c].pPiece], &uMobility, &bvUnusedFlag);
    }
    return uMobility;
}

// One line of a slider: marks each square with the current flag and does its action.
template <ATTACK_BITV CHEAPER, ATTACK_BITV XRAY_FLAG>
static inline uint32_t WalkLine(POSITION *pos, COOR cFrom, int32_t iDelta, uint32_t uColor,
                                const MOBILITY_ACTION *pActions, ATTACK_BITV bvFlag) {
    uint32_t uMobility = 0;
    COOR c = static_cast<COOR>(static_cast<int32_t>(cFrom) + iDelta);
    while (IS_ON_BOARD(c)) {
        *AttackWord(pos, c, uColor) |= bvFlag;
        if (!Visit<CHEAPER, XRAY_FLAG>(pos, c, uColor, pActions[pos->rgSquare[c].pPiece], &uMobility, &bvFlag)) break;
        c = static_cast<COOR>(static_cast<int32_t>(c) + iDelta);
    }
    return uMobility;
}

// Bishops and rooks: total mobility and the best single direction.
template <ATTACK_BITV CHEAPER, ATTACK_BITV XRAY_FLAG>
static uint32_t SliderMobility(POSITION *pos, COOR cFrom, uint32_t uColor, const int32_t *pDeltas,
                               const MOBILITY_ACTION *pActions, ATTACK_BITV bvFlag, uint32_t *puMaxInRow) {
    uint32_t uTotal = 0;
    uint32_t uMax = 0;
    for (const int32_t *p = pDeltas; *p != 0; p++) {
        const uint32_t uCount = WalkLine<CHEAPER, XRAY_FLAG>(pos, cFrom, *p, uColor, pActions, bvFlag);
        uTotal += uCount;
        if (uCount > uMax) uMax = uCount;
    }
    *puMaxInRow = uMax;
    return uTotal;
}

// The bishop walk: marks ATTACK_MINOR (XRAY_MINOR behind own bishops and queens and behind bigger enemy pieces).
uint32_t BishopMobility(POSITION *pos, COOR c, uint32_t uColor, uint32_t *puMaxInRow) {
    return SliderMobility<BY_PAWN, XRAY_MINOR>(pos, c, uColor, BISHOP_DELTAS, BISHOP_ACTIONS[uColor], ATTACK_MINOR,
                                               puMaxInRow);
}

// The rook walk: marks ATTACK_ROOK (XRAY_ROOK behind own rooks and queens and behind enemy queens and kings).
uint32_t RookMobility(POSITION *pos, COOR c, uint32_t uColor, uint32_t *puMaxInRow) {
    return SliderMobility<BY_PAWN_MINOR, XRAY_ROOK>(pos, c, uColor, ROOK_DELTAS, ROOK_ACTIONS[uColor], ATTACK_ROOK,
                                                    puMaxInRow);
}

// The queen uses one counter for all eight lines and also counts the walked squares next to the enemy king.
uint32_t QueenMobility(POSITION *pos, COOR cFrom, uint32_t uColor, uint32_t *puNearEnemyKing) {
    const MOBILITY_ACTION *pActions = QUEEN_ACTIONS[uColor];
    COOR cEnemyKing = pos->cPieceList[FLIP(uColor)][0];
    uint32_t uMobility = 0;
    uint32_t uNear = 0;
    for (const int32_t *p = QUEEN_DELTAS; *p != 0; p++) {
        ATTACK_BITV bvFlag = ATTACK_QUEEN;
        COOR c = static_cast<COOR>(static_cast<int32_t>(cFrom) + *p);
        while (IS_ON_BOARD(c)) {
            *AttackWord(pos, c, uColor) |= bvFlag;
            if (g_pDistance[static_cast<int32_t>(c) - static_cast<int32_t>(cEnemyKing)] <= 1) uNear++;
            if (!Visit<BY_PAWN_MINOR_ROOK, XRAY_QUEEN>(pos, c, uColor, pActions[pos->rgSquare[c].pPiece], &uMobility,
                                                      &bvFlag)) {
                break;
            }
            c = static_cast<COOR>(static_cast<int32_t>(c) + *p);
        }
    }
    *puNearEnemyKing = uNear;
    return uMobility;
}
