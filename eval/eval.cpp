// The evaluation driver: material, cached pawns, lazy cut-offs, then the full piece-by-piece evaluation.
#include "eval/eval.h"

#include "control/main.h"
#include "eval/evalhash.h"
#include "eval/evalint.h"
#include "search/context.h"
#include "search/poshash.h"
#include "search/root.h"
#include "system/lock.h"

// clang-format off
// By trade class and the poorer side's piece count (king included); 0 and 16 are never meant to be read.
static constexpr int32_t TRADE_PIECES[3][17] = {
    {-1,  90,  81,  73,  67,  62,  57, 52, 50, 50, 50, 50, 50, 50, 50, 50, -1},
    {-1, 125, 117, 109, 100,  91,  84, 78, 71, 66, 66, 66, 66, 66, 66, 66, -1},
    {-1, 150, 132, 124, 116, 109, 102, 94, 87, 77, 77, 77, 77, 77, 77, 77, -1},
};

// By trade class and the richer side's pawn count.
static constexpr int32_t DONT_TRADE_PAWNS[3][9] = {
    {-43, -15, 0, 3,  6, 10, 15, 21, 28},
    {-63, -25, 0, 4,  9, 14, 19, 25, 32},
    {-10,   0, 0, 7, 15, 20, 24, 29, 36},
};

// By whether the side has the pair and the pawns of both sides.
static constexpr int32_t BISHOP_PAIR[2][17] = {
    { 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0},
    {58, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41},
};

// Lazy margin by king-defect count; larger counts use the last entry.
static constexpr uint32_t MAX_DEFECT_INDEX = 14;
static constexpr int32_t iScoreByDefectCount[MAX_DEFECT_INDEX + 1] = {
    33, 50, 88, 146, 215, 245, 280, 430, 550, 630, 646, 646, 646, 646, 646,
};
// clang-format on

static constexpr uint32_t MAX_TRADE_CLASS = 2;
static constexpr uint32_t TRADE_COUNT_WEIGHT = 128;
static constexpr uint32_t TRADE_CLASS_SHIFT = 7;
static constexpr int32_t LAZY_BASE_MARGIN = 50;
static constexpr uint32_t LAZY_POSITIONAL_CAP = 200;
static constexpr uint32_t MIN_POSITIONAL = 100;
static constexpr int32_t BISHOP_WITH_PAWNS_ON_BOTH_WINGS = 33;
static constexpr BITBOARD BB_FILES_A_TO_C = BB_FILE_A * 0x07;
static constexpr BITBOARD BB_FILES_F_TO_H = BB_FILE_A * 0xE0;
// GetRoughEvalScore evaluates in full up to this ply.
static constexpr uint32_t ROUGH_EVAL_FULL_PLIES = 4;

// Trade class of the richer side: the count-weighted material edge in steps of 128, less one, at most 2.
uint32_t TradeClass(const POSITION *pos, uint32_t uRicher) {
    uint32_t r = uRicher;
    uint32_t p = FLIP(r);
    // Deliberately unsigned: a richer side with fewer pieces wraps to a huge value and so to the top class.
    uint32_t d = (pos->uPieceCount[r][0] * TRADE_COUNT_WEIGHT + pos->uPieceMaterial[r]) -
                 (pos->uPieceCount[p][0] * TRADE_COUNT_WEIGHT + pos->uPieceMaterial[p]);
    d >>= TRADE_CLASS_SHIFT;
    if (d != 0) d--;
    return (d < MAX_TRADE_CLASS) ? d : MAX_TRADE_CLASS;
}

// The richer side likes to trade pieces but not pawns.
static void EvalTrades(POSITION *pos) {
    if (pos->uPieceMaterial[BLACK] == pos->uPieceMaterial[WHITE]) return;
    uint32_t r = (pos->uPieceMaterial[WHITE] > pos->uPieceMaterial[BLACK]) ? WHITE : BLACK;
    uint32_t uClass = TradeClass(pos, r);
    if (pos->uPawnCount[r] > 0) pos->iScore[r] += TRADE_PIECES[uClass][pos->uPieceCount[FLIP(r)][0]];
    pos->iScore[r] += DONT_TRADE_PAWNS[uClass][pos->uPawnCount[r]];
}

// A side with bishops on both colours.
static void EvalBishopPairs(POSITION *pos) {
    uint32_t uPawns = pos->uPawnCount[BLACK] + pos->uPawnCount[WHITE];
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        uint32_t uBishops = pos->uPieceCount[uColor][BISHOP];
        uint32_t uLight = pos->uLightSqBishopCount[uColor];
        uint32_t uPair = (uBishops > 1 && uLight != 0 && uLight != uBishops) ? 1 : 0;
        pos->iScore[uColor] += BISHOP_PAIR[uPair][uPawns];
    }
}

// The margin part that only widens.
static inline int32_t MaxZero(int32_t i) { return (i > 0) ? i : 0; }

// The second lazy stage: margins widened by king danger and passer potential; TRUE to return lazily.
static bool LazyStageTwo(SEARCHER_THREAD_CONTEXT *ctx, const PAWN_HASH_ENTRY *pHash, int32_t iDiff, int32_t m,
                         int32_t iAlpha, int32_t iBeta) {
    POSITION *pos = &ctx->sPosition;
    uint32_t s = pos->uToMove;
    uint32_t o = FLIP(s);
    int32_t KM[2];
    int32_t PM[2];
    uint32_t uDefects[2];
    uDefects[WHITE] = CountKingSafetyDefects(pos, WHITE);
    uDefects[BLACK] = CountKingSafetyDefects(pos, BLACK);
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        uint32_t u = (uDefects[uColor] < MAX_DEFECT_INDEX) ? uDefects[uColor] : MAX_DEFECT_INDEX;
        KM[uColor] = iScoreByDefectCount[u];
        uint32_t uPassers = CountBits(pHash->bbPasserLocations[uColor]);
        PM[uColor] = (uPassers == 0) ? 0
                                     : static_cast<int32_t>(uPassers) *
                                           PASSER_BONUS_AS_MATERIAL_COMES_OFF[ArmyScaler(pos->uPieceMaterial[FLIP(uColor)])];
    }
    int32_t m1 = m + MaxZero(KM[s] - KM[o] / 2) + MaxZero(PM[o] - PM[s] / 2);
    int32_t m2 = m + MaxZero(KM[o] - KM[s] / 2) + MaxZero(PM[s] - PM[o] / 2);
    return iDiff + m2 <= iAlpha || iDiff - m1 >= iBeta;
}

// Pieces the opponent wins on their squares go to the position cache.
static void ReportPiecesInTrouble(POSITION *pos) {
    uint32_t s = pos->uToMove;
    uint32_t o = FLIP(s);
    auto fLoses = [](int32_t iSwap, uint32_t uWinner) { return (uWinner == WHITE) ? iSwap > 0 : iSwap < 0; };
    for (uint32_t u = 1; u < pos->uPieceCount[s][0]; u++) {
        COOR c = pos->cPieceList[s][u];
        if (fLoses(SwapOutcome(pos, c), o)) StoreEnprisePiece(pos, c);
    }
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        COOR c = pos->cTrapped[uColor];
        if (!IS_ON_BOARD(c) || !fLoses(SwapOutcome(pos, c), FLIP(uColor))) continue;
        if (uColor == s) {
            StoreTrappedPiece(pos, c);
        } else {
            StoreEnprisePiece(pos, c);
        }
    }
}

// Bishops of opposite colours draw; a lone bishop beats a knight with pawns on both wings.
void EvalMinorEndgames(POSITION *pos) {
    if (pos->uPieceCount[BLACK][0] > 2 || pos->uPieceCount[WHITE][0] > 2) return;
    uint32_t uBishops[2] = {pos->uPieceCount[BLACK][BISHOP], pos->uPieceCount[WHITE][BISHOP]};
    if (uBishops[BLACK] == 1 && uBishops[WHITE] == 1) {
        if (pos->uLightSqBishopCount[BLACK] + pos->uLightSqBishopCount[WHITE] == 1) {
            pos->iScore[BLACK] /= 2;
            pos->iScore[WHITE] /= 2;
        }
        return;
    }
    BITBOARD bbPawns = 0;
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        for (uint32_t u = 0; u < pos->uPawnCount[uColor]; u++) bbPawns |= BBSQUARE(pos->cPawnList[uColor][u]);
    }
    if ((bbPawns & BB_FILES_A_TO_C) && (bbPawns & BB_FILES_F_TO_H)) {
        for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
            if (uBishops[uColor] != 0) pos->iScore[uColor] += BISHOP_WITH_PAWNS_ON_BOTH_WINGS;
        }
    }
}

// The running estimate of the positional part of the score, the base of the lazy margins.
static void UpdatePositional(SEARCHER_THREAD_CONTEXT *ctx, int32_t iScore) {
    const POSITION *pos = &ctx->sPosition;
    int32_t iDeviation = pos->iMaterialBalance[pos->uToMove] - iScore;
    uint32_t a = static_cast<uint32_t>((iDeviation < 0) ? -iDeviation : iDeviation);
    if (a > ctx->uPositional) {
        ctx->uPositional = a;
    } else {
        uint32_t u = ctx->uPositional - (ctx->uPositional - a) / 4;
        ctx->uPositional = (u > MIN_POSITIONAL) ? u : MIN_POSITIONAL;
    }
}

// Step by step: hash, material and pawns, lazy cut-offs, then pieces, kings, passers and corrections.
int32_t Eval(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta) {
    POSITION *pos = &ctx->sPosition;
    uint32_t s = pos->uToMove;
    uint32_t o = FLIP(s);

    // Step 1: the evaluation hash.
    pos->cTrapped[BLACK] = ILLEGAL_SQUARE;
    pos->cTrapped[WHITE] = ILLEGAL_SQUARE;
    int32_t iHashed = ProbeEvalHash(ctx);
    if (iHashed != INVALID_SCORE) {
        ctx->sCounters.u64EvalHashHits++;
        return iHashed;
    }

    // Step 2: material and the pawn structure.
    ctx->sCounters.u64PawnHashProbes++;
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        pos->iScore[uColor] = static_cast<int32_t>(pos->uPieceMaterial[uColor] + pos->uPawnMaterial[uColor]);
    }
    PAWN_HASH_ENTRY *pHash = PawnHashLookup(ctx);
    bool fAttacksHoldPawnsOnly = false;
    if (pHash->u64Key != pos->u64PawnSig) {
        EvalPawns(pos, pHash);
        fAttacksHoldPawnsOnly = true;
    } else {
        ctx->sCounters.u64PawnHashHits++;
    }
    pos->iScore[BLACK] += pHash->iScore[BLACK];
    pos->iScore[WHITE] += pHash->iScore[WHITE];

    // Step 3: races against a bare king, trades and the bishop pair.
    if (pos->uPieceCount[BLACK][0] == 1 || pos->uPieceCount[WHITE][0] == 1) (void)EvalPasserRaces(pos, pHash);
    EvalTrades(pos);
    EvalBishopPairs(pos);

    // Step 4: lazy cut-offs, the positional estimate compared as a signed margin.
    int32_t iDiff = pos->iScore[s] - pos->iScore[o];
    int32_t m = static_cast<int32_t>(ctx->uPositional) + LAZY_BASE_MARGIN;
    bool fDefectsCounted = false;
    if (iDiff + m < iAlpha || iDiff - m > iBeta) {
        fDefectsCounted = true;
        if (LazyStageTwo(ctx, pHash, iDiff, m, iAlpha, iBeta)) {
            if (ctx->uPositional > LAZY_POSITIONAL_CAP) ctx->uPositional = LAZY_POSITIONAL_CAP;
            ctx->sCounters.u64LazyEvals++;
            return iDiff;
        }
    }

    // Step 5: set up the full evaluation. Its end may report pieces in
    // trouble to the position cache: the slot starts loading now.
    PrefetchPositionHashForStore(pos);
    if (!fAttacksHoldPawnsOnly) {
        ClearAttackTables(pos);
        MarkPawnAttacks(pos);
    }
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        pos->uArmyScaler[uColor] = ArmyScaler(pos->uPieceMaterial[uColor]);
        pos->iTropism[uColor] = 0;
        pos->uMinorsAtHome[uColor] = 0;
    }
    pos->uClosedScaler = pos->uPawnCount[BLACK] + pos->uPawnCount[WHITE] - pHash->uNumUnmovedPawns[BLACK] -
                         pHash->uNumUnmovedPawns[WHITE] + pHash->uNumRammedPawns;
    if (!fDefectsCounted) {
        (void)CountKingSafetyDefects(pos, WHITE);
        (void)CountKingSafetyDefects(pos, BLACK);
    }

    // Step 6: pieces, kings (black first) and passed pawns.
    EvalAllPieces(pos, pHash);
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        EvalKing(pos, pos->cPieceList[uColor][0], pHash);
        ctx->rgPlyInfo[ctx->uPly].iKingScore[uColor] = pos->iLastKingScore;
    }
    if (pHash->bbPasserLocations[BLACK] | pHash->bbPasserLocations[WHITE]) EvalPassers(pos, pHash);

    // Step 7: hanging and trapped pieces, endgame corrections and the scaled tropism.
    ReportPiecesInTrouble(pos);
    EvalMinorEndgames(pos);
    for (uint32_t uColor = BLACK; uColor <= WHITE; uColor++) {
        pos->iScore[uColor] += (REDUCED_MATERIAL_DOWN_SCALER[pos->uArmyScaler[uColor]] * pos->iTropism[uColor]) / 8;
    }

    // Step 8: the score, the positional estimate and the hash.
    int32_t iScore = pos->iScore[s] - pos->iScore[o];
    UpdatePositional(ctx, iScore);
    // Every thread writes it; whichever wrote last is the value.
    AtomicWrite(reinterpret_cast<uint32_t *>(&g_Options.iLastEval), static_cast<uint32_t>(iScore));
    ctx->sCounters.u64FullEvals++;
    StoreEvalHash(ctx, iScore);
    return iScore;
}

// Full evaluation near the root, the hashed score or material deeper down.
int32_t GetRoughEvalScore(SEARCHER_THREAD_CONTEXT *ctx, int32_t iAlpha, int32_t iBeta, FLAG fAlwaysProbe) {
    if (ctx->uPly <= ROUGH_EVAL_FULL_PLIES) return Eval(ctx, iAlpha, iBeta);
    const POSITION *pos = &ctx->sPosition;
    int32_t iMaterial = pos->iMaterialBalance[pos->uToMove];
    if (!fAlwaysProbe && ctx->uPly > AtomicRead(&g_uIterateDepth) / 4 + 1) return iMaterial;
    const EVAL_HASH_ENTRY *pEntry = &ctx->rgEvalHash[static_cast<uint32_t>(SIG(pos)) % EVAL_HASH_TABLE_SIZE];
    if (pEntry->u64Key != SIG(pos)) return iMaterial;
    ctx->uPositional = pEntry->uPositional;
    return pEntry->iEval;
}
