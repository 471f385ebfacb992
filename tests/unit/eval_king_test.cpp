// King safety, development and king activity.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"
#include "search/context.h"

struct KING_FIXTURE {
    POSITION pos;
    PAWN_HASH_ENTRY slot;
    explicit KING_FIXTURE(const std::string &szFen) {
        EXPECT_TRUE(PositionFromFen(&pos, szFen)) << szFen;
        PrepareForPieces(&pos, &slot);
    }
    int32_t KingScore(uint32_t uColor) {
        EvalKing(&pos, pos.cPieceList[uColor][0], &slot);
        return pos.iLastKingScore;
    }
};

TEST(KingDefects, PiecesAimedAtTheKingsRank) {
    struct CASE {
        const char *szPieces;  // black pieces added to: black king a8, queen b4; white king h1
        uint32_t uDefects;
    };
    // With the king on h1 the count looks at f1, g1 and h1; the queen on b4 reaches none of them.
    static const CASE CASES[] = {
        {"", 0},        {"ra1", 1},     {"rd1", 1}, {"rf8", 1}, {"rg5", 1}, {"rh7", 1}, {"re8", 0}, {"ra7", 0},
        {"rc4", 0},     {"ba7", 1},     {"bb7", 1}, {"bd3", 1}, {"bc7", 0}, {"ne2", 1}, {"nf3", 1}, {"ne3", 1},
        {"nd4", 0},     {"nf1", 1},     {"ra1rd1", 2},
    };
    for (const CASE &c : CASES) {
        std::vector<std::pair<COOR, char>> pieces = {{A8, 'k'}, {B4, 'q'}, {H1, 'K'}};
        for (const char *p = c.szPieces; *p; p += 3) {
            pieces.push_back({SQUARE_FROM_FILE_RANK(static_cast<COOR>(p[1] - 'a'), static_cast<COOR>(p[2] - '0')), p[0]});
        }
        std::string szFen = FenFromPieces(pieces, WHITE);
        KING_FIXTURE f(szFen);
        EXPECT_EQ(f.pos.uKingDefects[WHITE], c.uDefects) << szFen;
        EXPECT_EQ(CountKingSafetyDefects(&f.pos, WHITE), c.uDefects) << szFen;
    }
}

TEST(KingDefects, NothingAgainstRookAndBishop) {
    KING_FIXTURE rb("k7/8/8/8/2rb4/8/NNBR1PPP/6K1 w - -");
    EXPECT_EQ(rb.pos.uKingDefects[WHITE], 0u);
    // The safety part, with the development terms, is skipped: nothing is added anywhere.
    EXPECT_EQ(rb.KingScore(WHITE), 0);
    EXPECT_EQ(rb.pos.iScore[WHITE], 0);

    // Three minors (900) are enough for the count.
    KING_FIXTURE minors("k1nbn3/8/8/8/8/6K1/8/8 w - -");
    EXPECT_EQ(minors.pos.uKingDefects[WHITE], 1u);
}

TEST(KingSafety, InitialCounterOnlyAboveThirteenHundred) {
    uint32_t uShield = 0;
    // A queen alone: the counter is the three open files, the h-file edge and nothing else.
    KING_FIXTURE queen("k2q4/8/8/8/8/6K1/8/8 w - -");
    EXPECT_EQ(KingDangerCounter(&queen.pos, G3, &queen.slot, WHITE, &uShield), 7u);
    // A queen and a rook: the king's square on rank 3 adds 3.
    KING_FIXTURE heavy("k2q4/1r6/8/8/8/6K1/8/8 w - -");
    EXPECT_EQ(KingDangerCounter(&heavy.pos, G3, &heavy.slot, WHITE, &uShield), 10u);
}

TEST(KingSafety, ShieldAgainstFullArmy) {
    // Counter 4 (three files with own pawns, the h-file edge): -16, three shield pawns at full scale 66.
    const char *szFen = "krb5/r1q5/1n1n4/8/8/8/5PPP/6K1 w - -";
    KING_FIXTURE f(szFen);
    uint32_t uShield = 0;
    EXPECT_EQ(KingDangerCounter(&f.pos, G1, &f.slot, WHITE, &uShield), 4u);
    EXPECT_EQ(uShield, 3u);
    EXPECT_EQ(f.KingScore(WHITE), 50);

    EvalContext ec;
    ec.Load(szFen);
    (void)ec.FreshEval();
    EXPECT_EQ(ec.ctx()->rgPlyInfo[0].iKingScore[WHITE], 50);
}

TEST(KingSafety, CounterSaturates) {
    EvalContext ec;
    ec.Load("k2r1r2/8/2q1qp2/4p3/4K3/8/2b3n1/6n1 w - -");
    (void)ec.FreshEval();
    uint32_t uShield = 0;
    PAWN_HASH_ENTRY *pSlot = ec.PawnSlot();
    EXPECT_GT(KingDangerCounter(ec.pos(), E4, pSlot, WHITE, &uShield), 41u);
    EXPECT_EQ(ec.ctx()->rgPlyInfo[0].iKingScore[WHITE], -600);
}

TEST(KingSafety, LostCastlingRights) {
    struct CASE {
        const char *szRights;
        int32_t iDelta;
    };
    static const CASE CASES[] = {{"KQ", 0}, {"K", -23}, {"Q", -23}, {"-", -46}};
    int32_t iBase = 0;
    for (const CASE &c : CASES) {
        KING_FIXTURE f(std::string("3qk3/8/8/8/8/8/PPPPPPPP/RNB1K2R w ") + c.szRights + " -");
        int32_t iScore = f.KingScore(WHITE);
        if (c.iDelta == 0) iBase = iScore;
        EXPECT_EQ(iScore - iBase, c.iDelta) << c.szRights;
    }
}

TEST(KingActivity, KingsAndPawnsOnly) {
    // White king e2: centre 7 and 12 for being one square nearer the c3 pawn; black king d6: centre 15.
    KING_FIXTURE f("8/8/3k4/8/8/2P5/4K3/8 w - -");
    EXPECT_EQ(f.KingScore(BLACK), 15);
    EXPECT_EQ(f.KingScore(WHITE), 19);
    // White king d4 in front of its c3 passer: centre 23, support 3 + 10, nearer by two: 24.
    KING_FIXTURE g("8/8/3k4/8/3K4/2P5/8/8 w - -");
    EXPECT_EQ(g.KingScore(BLACK), 15);
    EXPECT_EQ(g.KingScore(WHITE), 60);
}
