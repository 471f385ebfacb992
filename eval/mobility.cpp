// Attack words and mobility: the walks of knights and sliders and their per-square step helpers.
#include "eval/evalint.h"

#include <cstring>

#include "position/data.h"
#include "system/util.h"

// A step helper decides, for the piece on a visited square, whether the square adds
// mobility, whether the walk stops there (1) or goes on (0), and whether it goes on as an x-ray.
typedef uint32_t (*MOBILITY_HELPER)(POSITION *pos, COOR c, uint32_t *puMobility, uint32_t *puFlag);

static constexpr uint32_t WALK_GOES_ON = 0;
static constexpr uint32_t WALK_STOPS = 1;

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

// The attack word of the walker's opponent on a visited square.
static inline ATTACK_BITV EnemyWord(POSITION *pos, COOR c, uint32_t uWalker) {
    return *AttackWord(pos, c, FLIP(uWalker));
}

// Counts a square unless the enemy covers it with one of the cheaper attackers in mask; goes on or stops.
template <uint32_t COLOR, ATTACK_BITV CHEAPER, uint32_t RESULT>
static uint32_t CountUnlessCovered(POSITION *pos, COOR c, uint32_t *puMobility, uint32_t *) {
    if ((EnemyWord(pos, c, COLOR) & CHEAPER) == 0) (*puMobility)++;
    return RESULT;
}

static constexpr ATTACK_BITV BY_PAWN = ATTACK_PAWN;
static constexpr ATTACK_BITV BY_PAWN_MINOR = ATTACK_PAWN | ATTACK_MINOR;
static constexpr ATTACK_BITV BY_PAWN_MINOR_ROOK = ATTACK_PAWN | ATTACK_MINOR | ATTACK_ROOK;

template <uint32_t C> static constexpr MOBILITY_HELPER MinorToEmpty = CountUnlessCovered<C, BY_PAWN, WALK_GOES_ON>;
template <uint32_t C> static constexpr MOBILITY_HELPER MinorToEnemyLess = CountUnlessCovered<C, BY_PAWN, WALK_STOPS>;
template <uint32_t C>
static constexpr MOBILITY_HELPER RookToEmpty = CountUnlessCovered<C, BY_PAWN_MINOR, WALK_GOES_ON>;
template <uint32_t C>
static constexpr MOBILITY_HELPER RookToEnemyLess = CountUnlessCovered<C, BY_PAWN_MINOR, WALK_STOPS>;
template <uint32_t C>
static constexpr MOBILITY_HELPER QueenToEmpty = CountUnlessCovered<C, BY_PAWN_MINOR_ROOK, WALK_GOES_ON>;
template <uint32_t C>
static constexpr MOBILITY_HELPER QueenToEnemyLess = CountUnlessCovered<C, BY_PAWN_MINOR_ROOK, WALK_STOPS>;

// An enemy piece the walker may take and that shields what lies behind: it counts and ends the line.
static uint32_t ToEnemyCountAndStop(POSITION *, COOR, uint32_t *puMobility, uint32_t *) {
    (*puMobility)++;
    return WALK_STOPS;
}
static constexpr MOBILITY_HELPER EMinorToEnemySame = ToEnemyCountAndStop;
static constexpr MOBILITY_HELPER ERookToEnemySame = ToEnemyCountAndStop;
static constexpr MOBILITY_HELPER EQueenToEnemyGreaterEqual = ToEnemyCountAndStop;

// A more valuable enemy piece: it counts and the line goes on as an x-ray.
template <ATTACK_BITV XRAY> static uint32_t ToEnemyCountAndXray(POSITION *, COOR, uint32_t *puMobility, uint32_t *puFlag) {
    (*puMobility)++;
    *puFlag = XRAY;
    return WALK_GOES_ON;
}
static constexpr MOBILITY_HELPER EMinorToEnemyGreater = ToEnemyCountAndXray<XRAY_MINOR>;
static constexpr MOBILITY_HELPER ERookToEnemyGreater = ToEnemyCountAndXray<XRAY_ROOK>;

// An own piece that does not move along the walker's line ends it.
static uint32_t AnythingToFriendNoXray(POSITION *, COOR, uint32_t *, uint32_t *) { return WALK_STOPS; }

// An own piece moving along the same line: the walk goes on behind it as an x-ray.
template <ATTACK_BITV XRAY> static uint32_t ToFriendXray(POSITION *, COOR, uint32_t *, uint32_t *puFlag) {
    *puFlag = XRAY;
    return WALK_GOES_ON;
}
static constexpr MOBILITY_HELPER EMinorToFriendXray = ToFriendXray<XRAY_MINOR>;
static constexpr MOBILITY_HELPER ERookToFriendQueen = ToFriendXray<XRAY_ROOK>;
static constexpr MOBILITY_HELPER EQueenToFriendQueen = ToFriendXray<XRAY_QUEEN>;

// A rook that sees an own rook: x-ray on, and a bonus for the connection.
template <uint32_t COLOR> static uint32_t RookToFriendRook(POSITION *pos, COOR c, uint32_t *, uint32_t *puFlag) {
    *puFlag = XRAY_ROOK;
    pos->iScore[COLOR] += (RowOf(c) == RowOf(pos->cPiece)) ? ROOKS_CONNECTED_ON_ROW : ROOKS_CONNECTED_ON_FILE;
    return WALK_GOES_ON;
}

static inline bool SharesRowOrFile(COOR a, COOR b) { return RowOf(a) == RowOf(b) || FILE_OF(a) == FILE_OF(b); }

// A queen behind an own bishop keeps going only along the diagonal.
static uint32_t EQueenToFriendBishop(POSITION *pos, COOR c, uint32_t *, uint32_t *puFlag) {
    *puFlag = XRAY_QUEEN;
    return SharesRowOrFile(c, pos->cPiece) ? WALK_STOPS : WALK_GOES_ON;
}

// A queen behind an own rook keeps going only along the rank or file.
static uint32_t EQueenToFriendRook(POSITION *pos, COOR c, uint32_t *, uint32_t *puFlag) {
    *puFlag = XRAY_QUEEN;
    return SharesRowOrFile(c, pos->cPiece) ? WALK_GOES_ON : WALK_STOPS;
}

// An own pawn in a bishop's way counts when it is not stuck on the bishop's colour.
static uint32_t EBishopToFriendPawn(POSITION *pos, COOR c, uint32_t *puMobility, uint32_t *) {
    if (pos->bbBishopColorNonStationary & BBSQUARE(c)) (*puMobility)++;
    return WALK_STOPS;
}

// No piece code 1 stands on a consistent board.
static uint32_t InvalidMobilityHelper(POSITION *, COOR, uint32_t *, uint32_t *) {
    UtilPanic(SHOULD_NOT_GET_HERE, nullptr, nullptr, nullptr, nullptr, "eval", __LINE__);
}

static constexpr MOBILITY_HELPER FRIEND = AnythingToFriendNoXray;
static constexpr MOBILITY_HELPER INVALID = InvalidMobilityHelper;

// Dispatch by [walker's colour][code on the visited square]: empty, (1), bp, wp, bn, wn, bb, wb, br, wr, bq, wq, bk, wk.
// clang-format off
static const MOBILITY_HELPER BMobJumpTable[2][14] = {
    {MinorToEmpty<BLACK>, INVALID, EBishopToFriendPawn, MinorToEnemyLess<BLACK>, FRIEND, EMinorToEnemySame,
     EMinorToFriendXray, EMinorToEnemySame, FRIEND, EMinorToEnemyGreater, EMinorToFriendXray, EMinorToEnemyGreater,
     FRIEND, EMinorToEnemyGreater},
    {MinorToEmpty<WHITE>, INVALID, MinorToEnemyLess<WHITE>, EBishopToFriendPawn, EMinorToEnemySame, FRIEND,
     EMinorToEnemySame, EMinorToFriendXray, EMinorToEnemyGreater, FRIEND, EMinorToEnemyGreater, EMinorToFriendXray,
     EMinorToEnemyGreater, FRIEND},
};

static const MOBILITY_HELPER NMobJumpTable[2][14] = {
    {MinorToEmpty<BLACK>, INVALID, FRIEND, MinorToEnemyLess<BLACK>, FRIEND, EMinorToEnemySame,
     FRIEND, EMinorToEnemySame, FRIEND, EMinorToEnemySame, FRIEND, EMinorToEnemySame, FRIEND, EMinorToEnemySame},
    {MinorToEmpty<WHITE>, INVALID, MinorToEnemyLess<WHITE>, FRIEND, EMinorToEnemySame, FRIEND,
     EMinorToEnemySame, FRIEND, EMinorToEnemySame, FRIEND, EMinorToEnemySame, FRIEND, EMinorToEnemySame, FRIEND},
};

static const MOBILITY_HELPER RMobJumpTable[2][14] = {
    {RookToEmpty<BLACK>, INVALID, FRIEND, RookToEnemyLess<BLACK>, FRIEND, RookToEnemyLess<BLACK>,
     FRIEND, RookToEnemyLess<BLACK>, RookToFriendRook<BLACK>, ERookToEnemySame, ERookToFriendQueen,
     ERookToEnemyGreater, FRIEND, ERookToEnemyGreater},
    {RookToEmpty<WHITE>, INVALID, RookToEnemyLess<WHITE>, FRIEND, RookToEnemyLess<WHITE>, FRIEND,
     RookToEnemyLess<WHITE>, FRIEND, ERookToEnemySame, RookToFriendRook<WHITE>, ERookToEnemyGreater,
     ERookToFriendQueen, ERookToEnemyGreater, FRIEND},
};

static const MOBILITY_HELPER QMobJumpTable[2][14] = {
    {QueenToEmpty<BLACK>, INVALID, FRIEND, QueenToEnemyLess<BLACK>, FRIEND, QueenToEnemyLess<BLACK>,
     EQueenToFriendBishop, QueenToEnemyLess<BLACK>, EQueenToFriendRook, QueenToEnemyLess<BLACK>,
     EQueenToFriendQueen, EQueenToEnemyGreaterEqual, FRIEND, EQueenToEnemyGreaterEqual},
    {QueenToEmpty<WHITE>, INVALID, QueenToEnemyLess<WHITE>, FRIEND, QueenToEnemyLess<WHITE>, FRIEND,
     QueenToEnemyLess<WHITE>, EQueenToFriendBishop, QueenToEnemyLess<WHITE>, EQueenToFriendRook,
     EQueenToEnemyGreaterEqual, EQueenToFriendQueen, EQueenToEnemyGreaterEqual, FRIEND},
};
// clang-format on

// Knight steps: marks the eight targets; the helpers count mobility.
uint32_t KnightMobility(POSITION *pos, COOR cFrom, uint32_t uColor) {
    uint32_t uMobility = 0;
    uint32_t uUnusedFlag = ATTACK_MINOR;
    for (const int32_t *p = KNIGHT_DELTAS; *p != 0; p++) {
        COOR c = static_cast<COOR>(static_cast<int32_t>(cFrom) + *p);
        if (!IS_ON_BOARD(c)) continue;
        *AttackWord(pos, c, uColor) |= ATTACK_MINOR;
        MOBILITY_HELPER pfn = NMobJumpTable[uColor][pos->rgSquare[c].pPiece];
        if (pfn != FRIEND) (void)pfn(pos, c, &uMobility, &uUnusedFlag);
    }
    return uMobility;
}

// One line of a slider: marks each square with the current flag and lets its helper decide.
static inline void WalkLine(POSITION *pos, COOR cFrom, int32_t iDelta, uint32_t uColor,
                            const MOBILITY_HELPER *pTable, ATTACK_BITV bvFlag, uint32_t *puMobility) {
    COOR c = static_cast<COOR>(static_cast<int32_t>(cFrom) + iDelta);
    while (IS_ON_BOARD(c)) {
        *AttackWord(pos, c, uColor) |= bvFlag;
        if (pTable[pos->rgSquare[c].pPiece](pos, c, puMobility, &bvFlag) != WALK_GOES_ON) break;
        c = static_cast<COOR>(static_cast<int32_t>(c) + iDelta);
    }
}

// Bishops and rooks: total mobility and the best single direction.
static uint32_t SliderMobility(POSITION *pos, COOR cFrom, uint32_t uColor, const int32_t *pDeltas,
                               const MOBILITY_HELPER *pTable, ATTACK_BITV bvFlag, uint32_t *puMaxInRow) {
    uint32_t uTotal = 0;
    uint32_t uMax = 0;
    for (const int32_t *p = pDeltas; *p != 0; p++) {
        uint32_t uCount = 0;
        WalkLine(pos, cFrom, *p, uColor, pTable, bvFlag, &uCount);
        uTotal += uCount;
        if (uCount > uMax) uMax = uCount;
    }
    *puMaxInRow = uMax;
    return uTotal;
}

// The bishop walk: marks ATTACK_MINOR (XRAY_MINOR behind own bishops and queens and behind bigger enemy pieces).
uint32_t BishopMobility(POSITION *pos, COOR c, uint32_t uColor, uint32_t *puMaxInRow) {
    return SliderMobility(pos, c, uColor, BISHOP_DELTAS, BMobJumpTable[uColor], ATTACK_MINOR, puMaxInRow);
}

// The rook walk: marks ATTACK_ROOK (XRAY_ROOK behind own rooks and queens and behind enemy queens and kings).
uint32_t RookMobility(POSITION *pos, COOR c, uint32_t uColor, uint32_t *puMaxInRow) {
    return SliderMobility(pos, c, uColor, ROOK_DELTAS, RMobJumpTable[uColor], ATTACK_ROOK, puMaxInRow);
}

// The queen uses one counter for all eight lines and also counts the walked squares next to the enemy king.
uint32_t QueenMobility(POSITION *pos, COOR cFrom, uint32_t uColor, uint32_t *puNearEnemyKing) {
    const MOBILITY_HELPER *pTable = QMobJumpTable[uColor];
    COOR cEnemyKing = pos->cPieceList[FLIP(uColor)][0];
    uint32_t uMobility = 0;
    uint32_t uNear = 0;
    for (const int32_t *p = QUEEN_DELTAS; *p != 0; p++) {
        ATTACK_BITV bvFlag = ATTACK_QUEEN;
        COOR c = static_cast<COOR>(static_cast<int32_t>(cFrom) + *p);
        while (IS_ON_BOARD(c)) {
            *AttackWord(pos, c, uColor) |= bvFlag;
            if (g_pDistance[static_cast<int32_t>(c) - static_cast<int32_t>(cEnemyKing)] <= 1) uNear++;
            if (pTable[pos->rgSquare[c].pPiece](pos, c, &uMobility, &bvFlag) != WALK_GOES_ON) break;
            c = static_cast<COOR>(static_cast<int32_t>(c) + *p);
        }
    }
    *puNearEnemyKing = uNear;
    return uMobility;
}
