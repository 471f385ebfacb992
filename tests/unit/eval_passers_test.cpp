// Passed pawns against pieces and kings, and pawn races.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"

// One pawn race: the expected return value of EvalPasserRaces and what it adds to each side's
// score. In the table a result of 1 goes with a bonus for one side, and 0 with none.
struct RACE_CASE {
    const char *szFen;
    uint32_t uResult;
    int32_t iBonus[2];  // black, white
    const char *szWhy;
};

TEST(PawnRaces, SquareRule) {
    // The bonuses fit 850 less 4 for each move the pawn needs: 846 for one move, 838 for three,
    // 830 for five.
    static const RACE_CASE CASES[] = {
        {"k7/8/8/7P/8/8/8/4K3 b - -", 1, {0, 838}, "three moves against a king six moves from h8"},
        {"8/8/5k2/7P/8/8/8/4K3 b - -", 0, {0, 0}, "the king on f6 catches it"},
        {"7k/8/8/8/8/8/1P6/4K3 w - -", 1, {0, 830}, "b2 with b3 and b4 empty needs five moves"},
        {"7k/8/8/8/1K6/8/1P6/8 w - -", 0, {0, 0}, "b2 behind its own king needs six: caught"},
        {"4k3/7p/8/8/8/8/P7/4K3 w - -", 0, {0, 0}, "passers on both sides against bare kings"},
        {"8/8/8/p6P/8/k7/8/4K3 w - -", 0, {0, 0}, "a black king on rank 3 with a black pawn"},
        {"4k3/8/8/8/7p/8/8/K7 w - -", 1, {838, 0}, "the first case for black"},
        {"k7/1P6/8/8/8/8/8/4K3 b - -", 0, {0, 0}, "the king to move next to the passer takes it"},
        {"3k4/6KP/8/8/8/8/8/8 w - -", 1, {0, 846}, "one move from queening"},
    };
    for (const RACE_CASE &c : CASES) {
        POSITION pos;
        PAWN_HASH_ENTRY slot;
        ASSERT_TRUE(PositionFromFen(&pos, c.szFen)) << c.szFen;
        // Has to come before the race, which gets the pawn structure through the slot.
        EvalPawns(&pos, &slot);
        // Clears both scores so that the checks below see the race bonus alone.
        pos.iScore[BLACK] = pos.iScore[WHITE] = 0;
        EXPECT_EQ(EvalPasserRaces(&pos, &slot), c.uResult) << c.szFen << ": " << c.szWhy;
        EXPECT_EQ(pos.iScore[BLACK], c.iBonus[BLACK]) << c.szFen;
        EXPECT_EQ(pos.iScore[WHITE], c.iBonus[WHITE]) << c.szFen;
    }
}

// Everything the driver does before the passer terms; returns what the passer terms add to white.
static int32_t WhitePasserTerms(const char *szFen) {
    POSITION pos;
    PAWN_HASH_ENTRY slot;
    // ASSERT_TRUE works only in void functions, so a bad FEN is reported here without stopping the
    // helper.
    EXPECT_TRUE(PositionFromFen(&pos, szFen)) << szFen;
    PrepareForPieces(&pos, &slot);
    for (uint32_t c : {pos.uToMove, FLIP(pos.uToMove)}) {
        // Entry 0 of the piece list is the king, which is scored after the pieces.
        for (uint32_t u = 1; u < pos.uPieceCount[c][0]; u++) {
            COOR sq = pos.cPieceList[c][u];
            PIECE p = pos.rgSquare[sq].pPiece;
            // Knights and bishops are enough for the table below; a case with a rook or queen
            // would need its walk added here.
            if (IS_KNIGHT(p)) EvalKnight(&pos, sq, &slot);
            if (IS_BISHOP(p)) EvalBishop(&pos, sq, &slot);
        }
    }
    EvalKing(&pos, pos.cPieceList[BLACK][0], &slot);
    EvalKing(&pos, pos.cPieceList[WHITE][0], &slot);
    // Taken after pawns, pieces and kings, so the difference is due to EvalPassers alone.
    int32_t iBefore = pos.iScore[WHITE];
    EvalPassers(&pos, &slot);
    return pos.iScore[WHITE] - iBefore;
}

TEST(PasserTerms, SquareInFrontKingsAndMaterial) {
    struct CASE {
        const char *szFen;
        int32_t iWhite;
        const char *szWhy;
    };
    // The second case is the first less 18: 57 - 18 = 39. In the third, 20 * 7 / 8 is cut to 17,
    // giving -15 + 17 + 19 = 21.
    static const CASE CASES[] = {
        {"k7/8/8/n3P3/8/8/8/6K1 w - -", 57, "kings 20 at full scale, one passer against a knight 37"},
        {"k7/8/8/2n1P3/8/8/8/6K1 w - -", 39, "the same with e6 covered by the knight only: -(15 + 3)"},
        {"k7/6n1/4b3/2N1P3/8/8/8/6K1 w - -", 21,
         "blockaded on a square both sides cover once: -15; kings 20 at 7/8: 17; passer bonus 19"},
        {"k7/8/8/4P3/8/8/8/4K3 w - -", 80, "against a bare king: 60 per passer and kings 20 at 8/8"},
    };
    for (const CASE &c : CASES) EXPECT_EQ(WhitePasserTerms(c.szFen), c.iWhite) << c.szFen << ": " << c.szWhy;
}
