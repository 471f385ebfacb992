// Attack words and mobility walks.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"

// A position ready for the piece walks: pawns scored, pawn attacks marked, working fields set.
struct WALK_FIXTURE {
    POSITION pos;
    PAWN_HASH_ENTRY slot;
    explicit WALK_FIXTURE(const char *szFen) {
        EXPECT_TRUE(PositionFromFen(&pos, szFen)) << szFen;
        PrepareForPieces(&pos, &slot);
    }
    ATTACK_BITV White(COOR c) { return *AttackWord(&pos, c, WHITE); }
};

TEST(Mobility, BishopBoxedInByStationaryPawns) {
    // Own pawns on all four diagonal neighbours, each blocked by the pawn in front of it.
    WALK_FIXTURE boxed("4k3/8/3p1p2/3P1P2/3PBP2/3P1P2/8/4K3 w - -");
    EvalBishop(&boxed.pos, E4, &boxed.slot);
    EXPECT_EQ(boxed.pos.cTrapped[WHITE], E4);
    uint32_t uMax = 0;
    EXPECT_EQ(BishopMobility(&boxed.pos, E4, WHITE, &uMax), 0u);

    // Without the black pawn on d6, d5 can move: the bishop counts one square of mobility.
    WALK_FIXTURE one("4k3/8/5p2/3P1P2/3PBP2/3P1P2/8/4K3 w - -");
    EvalBishop(&one.pos, E4, &one.slot);
    EXPECT_EQ(one.pos.cTrapped[WHITE], ILLEGAL_SQUARE);
    EXPECT_EQ(BishopMobility(&one.pos, E4, WHITE, &uMax), 1u);
    EXPECT_EQ(uMax, 1u);
}

TEST(Mobility, BishopXraysThroughOwnQueen) {
    WALK_FIXTURE f("4k3/6p1/8/8/8/8/3Q4/2B1K3 w - -");
    uint32_t uMax = 0;
    // b2 and a3, then e3, f4 and g5 through the queen; h6 is covered by the g7 pawn.
    EXPECT_EQ(BishopMobility(&f.pos, C1, WHITE, &uMax), 5u);
    EXPECT_EQ(uMax, 3u);
    EXPECT_TRUE(f.White(D2) & ATTACK_MINOR);
    for (COOR c : {E3, F4, G5, H6}) {
        EXPECT_TRUE(f.White(c) & XRAY_MINOR) << c;
        EXPECT_FALSE(f.White(c) & ATTACK_MINOR) << c;
    }
}

TEST(Mobility, RookThroughEnemyQueenStopsAtEnemyRook) {
    WALK_FIXTURE queen("7k/8/8/8/q7/8/8/R3K3 w - -");
    uint32_t uMax = 0;
    queen.pos.cPiece = A1;
    // a2, a3, the queen, a5 to a8 as x-rays, then b1, c1, d1.
    EXPECT_EQ(RookMobility(&queen.pos, A1, WHITE, &uMax), 10u);
    EXPECT_EQ(uMax, 7u);
    EXPECT_TRUE(queen.White(A4) & ATTACK_ROOK);
    for (COOR c : {A5, A6, A7, A8}) {
        EXPECT_TRUE(queen.White(c) & XRAY_ROOK) << c;
        EXPECT_FALSE(queen.White(c) & ATTACK_ROOK) << c;
    }
    // A square seen only through the queen counts in the attacker set like a direct attack.
    EXPECT_EQ(AttackerSet(queen.White(A6)), AttackerSet(ATTACK_ROOK));
    EXPECT_EQ(SwapOutcome(&queen.pos, A6), 1);

    WALK_FIXTURE rook("7k/8/8/8/r7/8/8/R3K3 w - -");
    rook.pos.cPiece = A1;
    EXPECT_EQ(RookMobility(&rook.pos, A1, WHITE, &uMax), 6u);
    EXPECT_TRUE(rook.White(A4) & ATTACK_ROOK);
    EXPECT_EQ(rook.White(A5), 0u);
}

TEST(Mobility, QueenBehindOwnBishop) {
    WALK_FIXTURE f("4k3/8/8/8/8/1B6/8/3Q1BK1 w - -");
    f.pos.cPiece = D1;
    uint32_t uNear = 0;
    (void)QueenMobility(&f.pos, D1, WHITE, &uNear);
    // Along the rank the bishop on f1 ends the line.
    EXPECT_TRUE(f.White(F1) & ATTACK_QUEEN);
    EXPECT_EQ(f.White(G1) & (ATTACK_QUEEN | XRAY_QUEEN), 0u);
    // Along the diagonal the bishop on b3 lets the queen x-ray on to a4.
    EXPECT_TRUE(f.White(B3) & ATTACK_QUEEN);
    EXPECT_TRUE(f.White(A4) & XRAY_QUEEN);
    EXPECT_FALSE(f.White(A4) & ATTACK_QUEEN);
}

TEST(Mobility, KnightAgainstDefendedPawn) {
    // b3, b5, c2, c6, e2, f3; f5 is covered by the e6 pawn and e6 itself is defended by f7.
    WALK_FIXTURE defended("4k3/5p2/4p3/8/3N4/8/8/4K3 w - -");
    EXPECT_EQ(KnightMobility(&defended.pos, D4, WHITE), 6u);
    EXPECT_TRUE(defended.White(E6) & ATTACK_MINOR);
    WALK_FIXTURE lone("4k3/8/4p3/8/3N4/8/8/4K3 w - -");
    EXPECT_EQ(KnightMobility(&lone.pos, D4, WHITE), 7u);
}

TEST(Mobility, ConnectedRooksEarnBonusFromEachWalk) {
    struct CASE {
        const char *szFen;
        COOR cRook[2];
        int32_t iBonus;
    };
    static const CASE CASES[] = {
        {"4k3/8/8/8/8/8/R7/R3K3 w - -", {A1, A2}, 14},   // same file: 7 each
        {"4k3/8/8/8/8/8/8/R1R1K3 w - -", {A1, C1}, 8},   // same rank: 4 each
        {"4k3/8/8/8/8/8/8/RNR1K3 w - -", {A1, C1}, 0},   // a knight between them
    };
    for (const CASE &c : CASES) {
        WALK_FIXTURE f(c.szFen);
        uint32_t uMax = 0;
        for (COOR cRook : c.cRook) {
            f.pos.cPiece = cRook;
            (void)RookMobility(&f.pos, cRook, WHITE, &uMax);
        }
        EXPECT_EQ(f.pos.iScore[WHITE], c.iBonus) << c.szFen;
    }
}

TEST(Mobility, PawnAttacksMarkedOnTheBoardOnly) {
    WALK_FIXTURE f("4k3/p6p/8/8/8/8/P6P/4K3 w - -");
    EXPECT_TRUE(f.White(B3) & ATTACK_PAWN);
    EXPECT_TRUE(f.White(G3) & ATTACK_PAWN);
    EXPECT_TRUE(*AttackWord(&f.pos, B6, BLACK) & ATTACK_PAWN);
    EXPECT_TRUE(*AttackWord(&f.pos, G6, BLACK) & ATTACK_PAWN);
    // Nothing else: the edge pawns have one capture square each.
    uint32_t uMarked = 0;
    for (COOR c = 0; c < 128; c++) {
        if (!IS_ON_BOARD(c)) continue;
        uMarked += (f.White(c) != 0) + (*AttackWord(&f.pos, c, BLACK) != 0);
    }
    EXPECT_EQ(uMarked, 4u);
}
