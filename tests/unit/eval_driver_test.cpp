// The evaluation driver: hashing, lazy returns, endgame corrections, the rough estimate, list sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"
#include "search/context.h"
#include "search/poshash.h"
#include "search/root.h"

static EVAL_HASH_ENTRY *EvalSlot(EvalContext &ec) {
    return &ec.ctx()->rgEvalHash[static_cast<uint32_t>(SIG(ec.pos())) % EVAL_HASH_TABLE_SIZE];
}

TEST(EvalDriver, TableSizesPerBuild) {
#if QUORVEL_MP
    EXPECT_EQ(PAWN_HASH_TABLE_SIZE, 43690u);
    EXPECT_EQ(EVAL_HASH_TABLE_SIZE, 699050u);
#else
    EXPECT_EQ(PAWN_HASH_TABLE_SIZE, 100u);
    EXPECT_EQ(EVAL_HASH_TABLE_SIZE, 100u);
#endif
}

TEST(EvalDriver, SecondCallComesFromTheHash) {
    EvalContext ec;
    ec.Load("k7/8/8/8/8/8/6PP/6KR w - -");
    int32_t iFirst = ec.FreshEval();
    uint32_t uPositional = ec.ctx()->uPositional;
    EXPECT_EQ(ec.pos()->cTrapped[WHITE], H1);
    EXPECT_EQ(ec.ctx()->sCounters.u64FullEvals, 1u);

    ec.ctx()->uPositional = 999;
    ec.pos()->cTrapped[WHITE] = ILLEGAL_SQUARE;
    EXPECT_EQ(Eval(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE), iFirst);
    EXPECT_EQ(ec.ctx()->sCounters.u64EvalHashHits, 1u);
    EXPECT_EQ(ec.ctx()->sCounters.u64FullEvals, 1u);
    EXPECT_EQ(ec.ctx()->uPositional, uPositional);
    EXPECT_EQ(ec.pos()->cTrapped[WHITE], H1);
    EXPECT_EQ(ec.pos()->cTrapped[BLACK], ILLEGAL_SQUARE);
}

// Every attack word of the position, black and white.
static std::vector<ATTACK_BITV> AttackWords(POSITION *pos) {
    std::vector<ATTACK_BITV> v;
    for (COOR c = 0; c < 128; c++) {
        if (!IS_ON_BOARD(c)) continue;
        v.push_back(*AttackWord(pos, c, BLACK));
        v.push_back(*AttackWord(pos, c, WHITE));
    }
    return v;
}

TEST(EvalDriver, LazyReturnFarAboveBeta) {
    // A queen up: material 975, trade class 2 with pawns 150 + 36; the pawn structures cancel.
    EvalContext ec;
    ec.Load("4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - -");
    ec.ForgetCachedPosition();
    ec.ctx()->uPositional = 300;
    EXPECT_EQ(Eval(ec.ctx(), -50, 50), 1161);
    EXPECT_EQ(ec.ctx()->sCounters.u64LazyEvals, 1u);
    EXPECT_EQ(ec.ctx()->sCounters.u64FullEvals, 0u);
    EXPECT_EQ(ec.ctx()->uPositional, 200u);
    EXPECT_NE(EvalSlot(ec)->u64Key, SIG(ec.pos()));
    // After a pawn-hash miss the words hold the pawn attacks and nothing else.
    for (ATTACK_BITV bv : AttackWords(ec.pos())) EXPECT_EQ(bv & ~ATTACK_PAWN, 0u);

    // A full evaluation, then a lazy one on a pawn-hash hit: the words stay as the full one left them.
    (void)ec.FreshEval();
    std::vector<ATTACK_BITV> full = AttackWords(ec.pos());
    EvalSlot(ec)->u64Key = 0;
    ec.ctx()->uPositional = 300;
    EXPECT_EQ(Eval(ec.ctx(), -50, 50), 1161);
    EXPECT_EQ(AttackWords(ec.pos()), full);
}

TEST(EvalDriver, NoLazyReturnInsideTheWindow) {
    EvalContext ec;
    ec.Load("4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - -");
    int32_t iFull = ec.FreshEval();
    ec.ForgetCachedPosition();
    EXPECT_EQ(Eval(ec.ctx(), iFull - 1, iFull + 1), iFull);
    EXPECT_EQ(ec.ctx()->sCounters.u64LazyEvals, 0u);
}

TEST(EvalDriver, MinorPieceEndgames) {
    struct CASE {
        const char *szFen;
        int32_t iBlack, iWhite;
        const char *szWhy;
    };
    static const CASE CASES[] = {
        {"4k3/p3b3/8/8/8/8/P3B3/4K3 w - -", -500, 1000, "bishops on opposite colours: both halved toward zero"},
        {"4k3/p4b2/8/8/8/8/P3B3/4K3 w - -", -1001, 2001, "bishops on one colour: unchanged"},
        {"4k3/7p/8/8/8/8/P4b2/1N2K3 w - -", -968, 2001, "knight against bishop, pawns on both wings: +33"},
        {"4k3/8/8/8/8/8/P1b5/1N2K3 w - -", -1001, 2001, "pawns on one wing only"},
        {"4k3/7p/8/8/8/8/P4n2/1N2K3 w - -", -1001, 2001, "no bishop at all"},
        {"4k3/7p/8/8/8/8/P4b2/1NN1K3 w - -", -1001, 2001, "two pieces on one side"},
    };
    for (const CASE &c : CASES) {
        POSITION pos;
        ASSERT_TRUE(PositionFromFen(&pos, c.szFen)) << c.szFen;
        pos.iScore[BLACK] = -1001;
        pos.iScore[WHITE] = 2001;
        EvalMinorEndgames(&pos);
        EXPECT_EQ(pos.iScore[BLACK], c.iBlack) << c.szFen << ": " << c.szWhy;
        EXPECT_EQ(pos.iScore[WHITE], c.iWhite) << c.szFen << ": " << c.szWhy;
    }
}

TEST(EvalDriver, RoughEstimate) {
    EvalContext ec;
    ec.Load("4k3/pppp1ppp/8/8/8/8/PPPPPPPP/1N2K3 w - -");
    int32_t iMaterial = ec.pos()->iMaterialBalance[WHITE];
    ASSERT_EQ(iMaterial, 400);
    ec.ForgetCachedPosition();
    g_uIterateDepth = 12;

    // Up to ply 4 the estimate is the evaluation itself.
    ec.ctx()->uPly = 3;
    int32_t iEval = GetRoughEvalScore(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE, FALSE);
    EXPECT_EQ(ec.ctx()->sCounters.u64FullEvals, 1u);
    EXPECT_NE(iEval, iMaterial);

    // Deeper than a quarter of the iteration plus one: material, even with the position hashed.
    ec.ctx()->uPly = 10;
    EXPECT_EQ(GetRoughEvalScore(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE, FALSE), iMaterial);
    // Asked to probe: the hashed score and its positional estimate.
    ec.ctx()->uPositional = 999;
    EXPECT_EQ(GetRoughEvalScore(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE, TRUE), iEval);
    EXPECT_EQ(ec.ctx()->uPositional, EvalSlot(ec)->uPositional);
    EXPECT_EQ(ec.ctx()->sCounters.u64EvalHashHits, 0u);
    // Not hashed: material again.
    EvalSlot(ec)->u64Key = 0;
    EXPECT_EQ(GetRoughEvalScore(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE, TRUE), iMaterial);
    // Shallow enough for the iteration: probes without being asked.
    g_uIterateDepth = 40;
    EXPECT_EQ(GetRoughEvalScore(ec.ctx(), -INFINITE_SCORE, INFINITE_SCORE, FALSE), iMaterial);
    ec.ctx()->uPly = 0;
    g_uIterateDepth = 0;
}

TEST(EvalDriver, KingScoresGoToThePlyRecord) {
    EvalContext ec;
    ec.Load("8/8/3k4/8/3K4/2P5/8/8 w - -");
    ec.ctx()->uPly = 5;
    (void)ec.FreshEval();
    EXPECT_EQ(ec.ctx()->rgPlyInfo[5].iKingScore[BLACK], 15);
    EXPECT_EQ(ec.ctx()->rgPlyInfo[5].iKingScore[WHITE], 60);
    ec.ctx()->uPly = 0;
}

// Every square next to a piece along its lines carries that piece kind's flag in its colour's word.
static void ExpectEveryPieceWalked(POSITION *pos, PIECE pc, ATTACK_BITV bvFlags, const int32_t *pDeltas) {
    uint32_t uColor = PIECE_COLOR(pc);
    uint32_t uFound = 0;
    for (uint32_t u = 1; u < pos->uPieceCount[uColor][0]; u++) {
        COOR c = pos->cPieceList[uColor][u];
        if (pos->rgSquare[c].pPiece != pc) continue;
        uFound++;
        for (const int32_t *d = pDeltas; *d != 0; d++) {
            COOR t = static_cast<COOR>(static_cast<int32_t>(c) + *d);
            if (IS_ON_BOARD(t)) {
                EXPECT_NE(*AttackWord(pos, t, uColor) & bvFlags, 0u) << c << " -> " << t;
            }
        }
    }
    EXPECT_GT(uFound, 10u);
}

TEST(EvalDriver, MoreThanTenRooksOrQueensPerSide) {
    static const int32_t ROOK_DIRECTIONS[] = {-16, -1, 1, 16, 0};
    static const int32_t QUEEN_DIRECTIONS[] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};
    struct CASE {
        const char *szFen;
        PIECE pc;
        ATTACK_BITV bvFlags;
        const int32_t *pSteps;
    };
    const CASE CASES[] = {
        {"k7/pp6/8/8/RRRR4/RRRRRRRR/8/7K w - -", WHITE_ROOK, ATTACK_ROOK | XRAY_ROOK, ROOK_DIRECTIONS},
        {"k7/pp6/8/8/QQQ5/QQQQQQQQ/8/7K w - -", WHITE_QUEEN, ATTACK_QUEEN | XRAY_QUEEN, QUEEN_DIRECTIONS},
    };
    EvalContext ec;
    for (const CASE &c : CASES) {
        ec.Load(c.szFen);
        int32_t iScore = ec.FreshEval();
        ExpectEveryPieceWalked(ec.pos(), c.pc, c.bvFlags, c.pSteps);
        std::string szMirror = MirrorFen(c.szFen);
        ec.Load(szMirror);
        EXPECT_EQ(ec.FreshEval(), iScore) << szMirror;
        ExpectEveryPieceWalked(ec.pos(), c.pc ^ 1, c.bvFlags, c.pSteps);
    }
}

TEST(EvalDriver, HangingAndTrappedPiecesGoToThePositionCache) {
    EvalContext ec;
    // The e4 knight hangs to the d5 pawn.
    ec.Load("4k3/8/8/3p4/4N3/8/8/4K3 w - -");
    (void)ec.FreshEval();
    EXPECT_EQ(GetEnprisePiece(ec.pos(), WHITE), E4);
    EXPECT_EQ(GetTrappedPiece(ec.pos(), WHITE), ILLEGAL_SQUARE);

    // The h1 rook cannot move and the g3 knight wins it: trapped when white is to move...
    ec.Load("k7/8/8/8/8/6n1/6PP/6KR w - -");
    (void)ec.FreshEval();
    EXPECT_EQ(ec.pos()->cTrapped[WHITE], H1);
    EXPECT_EQ(GetTrappedPiece(ec.pos(), WHITE), H1);
    EXPECT_FALSE(SideCanStandPat(ec.pos(), WHITE));

    // ...and en prise when black is to move, while black's own knight hangs to the h2 pawn.
    ec.Load("k7/8/8/8/8/6n1/6PP/6KR b - -");
    (void)ec.FreshEval();
    EXPECT_EQ(GetEnprisePiece(ec.pos(), WHITE), H1);
    EXPECT_EQ(GetEnprisePiece(ec.pos(), BLACK), G3);
}
