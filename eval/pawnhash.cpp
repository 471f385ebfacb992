// Pawn structure, scored once per pawn configuration and kept in the per-thread pawn hash.
#include "eval/pawnhash.h"

#include <cstring>

#include "eval/evalint.h"
#include "search/context.h"

// clang-format off
// By square (bit 0 = a8), alike for both colours.
static constexpr int32_t PAWN_CENTRALITY_BONUS[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
    -10,   0,   0,   0,   0,   0,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   5,  12,  12,   5,   0, -10,
    -10,   0,   5,  12,  12,   5,   0, -10,
    -10,   0,   5,   5,   5,   5,   0, -10,
    -10,   0,   0,   0,   0,   0,   0, -10,
      0,   0,   0,   0,   0,   0,   0,   0,
};

// By file + 1, so that index 0 and 9 stand for the files beside the board.
static constexpr int32_t ISOLATED_PAWN_BY_PAWNFILE[10] = {0, -8, -9, -9, -10, -10, -9, -9, -8, 0};

static constexpr int32_t ISOLATED_PAWN_PENALTY_BY_COUNT[9] = {0, -3, -7, -9, -16, -35, -50, -85, -100};

// By min(3, rooks + 2 * queens) and the number of pawns on files holding more than one own pawn.
static constexpr int32_t DOUBLED_PAWN_PENALTY_BY_COUNT[4][9] = {
    {0, -32, -65, -99, -134, -170, -207, -245, -290},
    {0, -23, -48, -76, -108, -144, -184, -232, -290},
    {0,  -9, -19, -31,  -46,  -64,  -86, -111, -143},
    {0,  -7, -14, -25,  -39,  -55,  -73,  -95, -121},
};

static constexpr int32_t BACKWARD_EXPOSED_BY_LOCATION[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
    -12,  -9,  -9, -11, -11,  -9,  -9, -12,
     -9,  -7,  -7,  -9,  -9,  -7,  -7,  -9,
     -7,  -6,  -6,  -7,  -7,  -6,  -6,  -7,
     -7,  -6,  -6,  -7,  -7,  -6,  -6,  -7,
     -9,  -7,  -7,  -9,  -9,  -7,  -7,  -9,
    -12,  -9,  -9, -11, -11,  -9,  -9, -12,
      0,   0,   0,   0,   0,   0,   0,   0,
};

static constexpr int32_t BACKWARD_SHIELDED_BY_LOCATION[64] = {
      0,   0,   0,   0,   0,   0,   0,   0,
     -7,  -5,  -5,  -7,  -7,  -5,  -5,  -7,
     -5,  -4,  -4,  -5,  -5,  -4,  -4,  -5,
     -4,  -3,  -3,  -4,  -4,  -3,  -3,  -4,
     -4,  -3,  -3,  -4,  -4,  -3,  -3,  -4,
     -5,  -4,  -4,  -5,  -5,  -4,  -4,  -5,
     -7,  -5,  -5,  -7,  -7,  -5,  -5,  -7,
      0,   0,   0,   0,   0,   0,   0,   0,
};

static constexpr RANK_TABLE CANDIDATE_PASSER_BY_RANK = ByRelativeRank({0, 0, 9, 13, 22, 34, 48, 0, 0});
static constexpr RANK_TABLE CONNECTED_PASSERS_BY_RANK = ByRelativeRank({0, 0, 5, 10, 21, 48, 74, 96, 0});

static constexpr int32_t OUTSIDE_PASSER_BY_DISTANCE[9] = {0, 0, 7, 14, 21, 28, 34, 41, 55};
// clang-format on

static constexpr int32_t ISOLATED_ON_HALF_OPEN_FILE = -6;
static constexpr int32_t ISOLATED_AND_DOUBLED = -18;
static constexpr uint32_t MAX_DOUBLED_ROW = 3;

// Row of each colour's start rank, times 16.
static constexpr COOR uUnmovedRank[2] = {0x10, 0x60};

// Beside a passer and diagonally behind it (multiplied by the colour's behind sign).
static constexpr int32_t iDelta[] = {-1, 1, 17, 15, 0};
static constexpr int32_t BEHIND_SIGN[2] = {-1, 1};

// Files tried, outward in, when looking for the opponent's outermost ordinary pawns.
static constexpr uint32_t QUEEN_SIDE_FILES[4] = {0, 1, 2, 3};
static constexpr uint32_t KING_SIDE_FILES[4] = {7, 6, 5, 4};
static constexpr uint32_t QUEEN_SIDE_NONE = 4;
static constexpr uint32_t KING_SIDE_NONE = 3;

// One slot per pawn signature, without a key test.
PAWN_HASH_ENTRY *PawnHashLookup(SEARCHER_THREAD_CONTEXT *ctx) {
    uint32_t uSlot = static_cast<uint32_t>(ctx->sPosition.u64PawnSig) % PAWN_HASH_TABLE_SIZE;
    return &ctx->rgPawnHash[uSlot];
}

// The rows level with a row and behind it, for a colour.
static inline BITBOARD LevelOrBehind(uint32_t uRow, uint32_t uColor) {
    if (uColor == WHITE) return ~0ull << (uRow * 8);
    return (uRow == 7) ? ~0ull : (1ull << ((uRow + 1) * 8)) - 1;
}

// An on-board square holding a pawn of uColor; squares off the board are never read.
static inline bool IsOwnPawn(const POSITION *pos, COOR c, uint32_t uColor) {
    return IS_ON_BOARD(c) && pos->rgSquare[c].pPiece == RELATIVE_PIECE(PAWN, uColor);
}

// A neighbour file supports a pawn when own pawns there stand near its rank or are not held back by enemy pawns.
static bool FileSupports(const PAWN_HASH_ENTRY *pHash, int32_t iFile, COOR cPawn, uint32_t uColor) {
    if (iFile < 0 || iFile > 7) return false;
    BITBOARD bbOwn = pHash->bbPawnLocations[uColor] & BBFILE[static_cast<uint32_t>(iFile)];
    if (bbOwn == 0) return false;
    if (bbOwn & BBADJACENT_RANKS[RANK_OF(cPawn)]) return true;
    BITBOARD bbEnemy = pHash->bbPawnLocations[FLIP(uColor)] & BBFILE[static_cast<uint32_t>(iFile)];
    return (bbEnemy & LevelOrBehind(RowOf(cPawn), uColor)) == 0;
}

// Isolated: neither neighbour file supports the pawn.
bool IsIsolatedPawn(const PAWN_HASH_ENTRY *pHash, COOR cPawn, uint32_t uColor) {
    int32_t iFile = static_cast<int32_t>(FILE_OF(cPawn));
    return !FileSupports(pHash, iFile - 1, cPawn, uColor) && !FileSupports(pHash, iFile + 1, cPawn, uColor);
}

// Counts a supporter on one neighbour file: an own pawn behind Q that can come up without being taken.
static uint32_t CandidateSupporter(POSITION *pos, const PAWN_HASH_ENTRY *pHash, COOR cQ, int32_t iSide,
                                   uint32_t uColor) {
    COOR c = static_cast<COOR>(static_cast<int32_t>(cQ) + PAWN_BEHIND[uColor] + iSide);
    if (!IS_ON_BOARD(c)) return 0;
    if ((pHash->bbPawnLocations[uColor] & BBFILE[FILE_OF(c)]) == 0) return 0;
    uint32_t uEnemy = FLIP(uColor);
    while (IS_ON_BOARD(c)) {
        if ((*AttackWord(pos, c, uEnemy) & ATTACK_PAWN) && !(*AttackWord(pos, c, uColor) & ATTACK_PAWN)) return 0;
        PIECE p = pos->rgSquare[c].pPiece;
        if (p == RELATIVE_PIECE(PAWN, uColor)) return 1;
        if (p == RELATIVE_PIECE(PAWN, uEnemy)) return 0;
        c = static_cast<COOR>(static_cast<int32_t>(c) + PAWN_BEHIND[uColor]);
    }
    return 0;
}

// A pawn with sentries is a candidate when enough own pawns can come up to challenge them.
static bool IsCandidate(POSITION *pos, const PAWN_HASH_ENTRY *pHash, COOR cPawn, BITBOARD bbSentries,
                        uint32_t uColor) {
    uint32_t uSentries = CountBits(bbSentries);
    // The nearest sentry: for white the one on the highest row, for black on the lowest.
    uint32_t uBit = (uColor == WHITE) ? LastBit(bbSentries) - 1 : FirstBit(bbSentries) - 1;
    uint32_t uSentryRow = uBit >> 3;
    uint32_t uQRow = (uColor == WHITE) ? uSentryRow + 1 : uSentryRow - 1;
    COOR cQ = (uQRow << 4) | FILE_OF(cPawn);
    uint32_t uSupporters = CandidateSupporter(pos, pHash, cQ, +1, uColor) + CandidateSupporter(pos, pHash, cQ, -1, uColor);
    if (uSupporters >= uSentries) return true;
    uint32_t uRel = RelativeRank(cPawn, uColor);
    return (pHash->bbPawnLocations[uColor] & BBADJACENT_FILES[FILE_OF(cPawn)]) && (uRel == 6 || uRel == 7);
}

// Per-colour totals of the second pass.
struct PAWN_PASS_COUNTS {
    int32_t iScore;
    uint32_t uGuardedAdvance;
    uint32_t uIsolated;
    uint32_t uDoubled;
};

// Isolation, doubling, the square in front, passers and candidates of one pawn.
static void EvalOnePawn(POSITION *pos, PAWN_HASH_ENTRY *pHash, COOR cPawn, uint32_t uColor, PAWN_PASS_COUNTS *pCounts) {
    uint32_t uEnemy = FLIP(uColor);
    uint32_t uFile = FILE_OF(cPawn);
    uint32_t uRank = RANK_OF(cPawn);
    uint32_t uRel = RelativeRank(cPawn, uColor);
    uint32_t uSq = Square64(cPawn);
    bool fDoubled = pHash->uCountPerFile[uColor][uFile + 1] > 1;

    if (IsIsolatedPawn(pHash, cPawn, uColor)) {
        pCounts->iScore += ISOLATED_PAWN_BY_PAWNFILE[uFile + 1];
        if (pHash->uCountPerFile[uEnemy][uFile + 1] == 0) pCounts->iScore += ISOLATED_ON_HALF_OPEN_FILE;
        if (fDoubled) pCounts->iScore += ISOLATED_AND_DOUBLED;
        pCounts->uIsolated++;
    }
    if (fDoubled) pCounts->uDoubled++;

    COOR cFront = static_cast<COOR>(static_cast<int32_t>(cPawn) + PAWN_AHEAD[uColor]);
    if (IS_ON_BOARD(cFront)) {
        if (*AttackWord(pos, cFront, uColor) & ATTACK_PAWN) {
            pCounts->uGuardedAdvance += uRel;
        } else if ((*AttackWord(pos, cFront, uEnemy) & ATTACK_PAWN) && !IS_PAWN(pos->rgSquare[cFront].pPiece) &&
                   (uRel == 2 || uRel == 3) && (IsOwnPawn(pos, cFront - 1, uColor) || IsOwnPawn(pos, cFront + 1, uColor))) {
            pHash->bbStationaryPawns[uColor] |= BBSQUARE(cPawn);
            pCounts->iScore += (pHash->uCountPerFile[uEnemy][uFile + 1] != 0) ? BACKWARD_SHIELDED_BY_LOCATION[uSq]
                                                                               : BACKWARD_EXPOSED_BY_LOCATION[uSq];
        }
    }

    BITBOARD bbAhead = BBPRECEEDING_RANKS[RowOf(cPawn)][uColor];
    if (pHash->bbPawnLocations[uEnemy] & bbAhead & BBFILE[uFile]) return;
    BITBOARD bbSentries = pHash->bbPawnLocations[uEnemy] & bbAhead & BBADJACENT_FILES[uFile];
    if (bbSentries == 0) {
        pHash->bbPasserLocations[uColor] |= BBSQUARE(cPawn);
        int32_t v = PASSER_BY_RANK[uColor][uRank];
        pCounts->iScore += v;
        COOR cBehind = static_cast<COOR>(static_cast<int32_t>(cPawn) + PAWN_BEHIND[uColor]);
        if (IS_ON_BOARD(cBehind) && IS_PAWN(pos->rgSquare[cBehind].pPiece)) pCounts->iScore -= v / 2;
        return;
    }
    if (IsCandidate(pos, pHash, cPawn, bbSentries, uColor)) {
        int32_t v = CANDIDATE_PASSER_BY_RANK[uColor][uRank];
        pCounts->iScore += (pos->uPieceCount[uEnemy][0] == 1) ? 2 * v : v;
    }
}

// Connected and supported passers, then passers outside the opponent's ordinary pawns.
static int32_t EvalPasserStructure(POSITION *pos, const PAWN_HASH_ENTRY *pHash, uint32_t uColor) {
    uint32_t uEnemy = FLIP(uColor);
    int32_t iScore = 0;
    int32_t iFirstFile = -1;
    int32_t iLastFile = -1;
    for (uint32_t uFile = 0; uFile < 8; uFile++) {
        BITBOARD bb = pHash->bbPasserLocations[uColor] & BBFILE[uFile];
        while (bb) {
            COOR cPasser = CoorFromBitBoardRank8ToRank1(&bb);
            if (iFirstFile < 0) iFirstFile = static_cast<int32_t>(uFile);
            iLastFile = static_cast<int32_t>(uFile);
            uint32_t uRank = RANK_OF(cPasser);
            for (const int32_t *p = iDelta; *p != 0; p++) {
                COOR c = static_cast<COOR>(static_cast<int32_t>(cPasser) + *p * BEHIND_SIGN[uColor]);
                if (!IS_ON_BOARD(c)) continue;
                if (pHash->bbPasserLocations[uColor] & BBSQUARE(c)) {
                    iScore += CONNECTED_PASSERS_BY_RANK[uColor][uRank];
                } else if (pos->rgSquare[c].pPiece == RELATIVE_PIECE(PAWN, uColor)) {
                    iScore += SUPPORTED_PASSER_BY_RANK[uColor][uRank];
                }
            }
        }
    }
    if (iFirstFile < 0) return iScore;

    auto fOrdinaryEnemyPawns = [&](uint32_t uFile) {
        return (pHash->bbPawnLocations[uEnemy] & BBFILE[uFile]) != 0 &&
               (pHash->bbPasserLocations[uEnemy] & BBFILE[uFile]) == 0;
    };
    uint32_t uLeft = QUEEN_SIDE_NONE;
    for (uint32_t uFile : QUEEN_SIDE_FILES) {
        if (fOrdinaryEnemyPawns(uFile)) {
            uLeft = uFile;
            break;
        }
    }
    if (static_cast<uint32_t>(iFirstFile) < uLeft) iScore += OUTSIDE_PASSER_BY_DISTANCE[uLeft - static_cast<uint32_t>(iFirstFile)];
    uint32_t uRight = KING_SIDE_NONE;
    for (uint32_t uFile : KING_SIDE_FILES) {
        if (fOrdinaryEnemyPawns(uFile)) {
            uRight = uFile;
            break;
        }
    }
    if (static_cast<uint32_t>(iLastFile) > uRight) iScore += OUTSIDE_PASSER_BY_DISTANCE[static_cast<uint32_t>(iLastFile) - uRight];
    return iScore;
}

// The whole pawn pass for a pawn-hash miss; also clears the attack words and marks the pawn attacks.
void EvalPawns(POSITION *pos, PAWN_HASH_ENTRY *pHash) {
    memset(static_cast<void *>(pHash), 0, sizeof(*pHash));
    pHash->u64Key = pos->u64PawnSig;
    ClearAttackTables(pos);
    MarkPawnAttacks(pos);

    // Step 1: where the pawns are, which are blocked, and centrality.
    int32_t iScore[2] = {0, 0};
    uint32_t uRammed = 0;
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        for (uint32_t u = 0; u < pos->uPawnCount[uColor]; u++) {
            COOR c = pos->cPawnList[uColor][u];
            pHash->uCountPerFile[uColor][FILE_OF(c) + 1]++;
            pHash->bbPawnLocations[uColor] |= BBSQUARE(c);
            if ((c & 0xF0) == uUnmovedRank[uColor]) pHash->uNumUnmovedPawns[uColor]++;
            COOR cFront = static_cast<COOR>(static_cast<int32_t>(c) + PAWN_AHEAD[uColor]);
            if (IS_ON_BOARD(cFront) && IS_PAWN(pos->rgSquare[cFront].pPiece)) {
                pHash->bbStationaryPawns[uColor] |= BBSQUARE(c);
                if (PIECE_COLOR(pos->rgSquare[cFront].pPiece) != uColor) uRammed++;
            }
            iScore[uColor] += PAWN_CENTRALITY_BONUS[Square64(c)];
        }
    }
    pHash->uNumRammedPawns = static_cast<uint8_t>(uRammed / 2);

    // Step 2: each pawn on its own.
    PAWN_PASS_COUNTS counts[2] = {};
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        for (uint32_t u = 0; u < pos->uPawnCount[uColor]; u++) {
            EvalOnePawn(pos, pHash, pos->cPawnList[uColor][u], uColor, &counts[uColor]);
        }
    }

    // Step 3: totals, then the passers' neighbours and outside passers.
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        uint32_t uHeavy = pos->uPieceCount[uColor][ROOK] + 2 * pos->uPieceCount[uColor][QUEEN];
        if (uHeavy > MAX_DOUBLED_ROW) uHeavy = MAX_DOUBLED_ROW;
        iScore[uColor] += counts[uColor].iScore + static_cast<int32_t>(counts[uColor].uGuardedAdvance / 2) +
                          DOUBLED_PAWN_PENALTY_BY_COUNT[uHeavy][counts[uColor].uDoubled] +
                          ISOLATED_PAWN_PENALTY_BY_COUNT[counts[uColor].uIsolated];
    }
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        if (pHash->bbPasserLocations[uColor]) iScore[uColor] += EvalPasserStructure(pos, pHash, uColor);
        pHash->iScore[uColor] = static_cast<int16_t>(iScore[uColor]);
    }
}
