// The position cache of en-prise and trapped pieces.
#include <gtest/gtest.h>

#include "search/poshash.h"
#include "search_helpers.h"

namespace {

// Checks a cache that remembers, under a position's signature, one en-prise square with a report
// count and one trapped square per side. SetUp resets the cache and builds a small board, the
// tests feed it through StoreEnprisePiece and StoreTrappedPiece, and Ask gathers the five query
// results for one colour into an Answers value that is compared whole. Reports accumulate in the
// shared cache, so the order of the store calls inside a test decides the expected numbers.
class PositionCache : public testing::Test {
  protected:
    void SetUp() override {
        InitializePositionHashSystem();
        pos = PositionWithSig(Sig(0x01234567, 0x89ABCDEF) & ~1ull);
        Place(pos, F3, WHITE_KNIGHT);
        Place(pos, D1, WHITE_ROOK);
        Place(pos, E1, WHITE_KING);
        Place(pos, C6, BLACK_BISHOP);
        Place(pos, D8, BLACK_QUEEN);
        Place(pos, E8, BLACK_KING);
        Place(pos, E4, WHITE_PAWN);
    }
    // Writes the piece code alone: signatures, piece lists and material stay as they were, so
    // placing a man does not move the position to another cache key.
    static void Place(POSITION &p, COOR c, PIECE piece) { p.rgSquare[c].pPiece = piece; }

    // Every answer the cache gives for one side of a position.
    struct Answers {
        COOR cEnprise, cTrapped;
        FLAG fStandPat;
        uint32_t uDespiteMove, uAfterNull;
        bool operator==(const Answers &) const = default;
    };
    static Answers Ask(const POSITION &p, uint32_t uColor) {
        return {GetEnprisePiece(&p, uColor), GetTrappedPiece(&p, uColor), SideCanStandPat(&p, uColor),
                ValueOfMaterialInTroubleDespiteMove(&p, uColor), ValueOfMaterialInTroubleAfterNull(&p, uColor)};
    }
    static constexpr Answers NOTHING = {ILLEGAL_SQUARE, ILLEGAL_SQUARE, TRUE, 0, 0};

    POSITION pos;
};

TEST_F(PositionCache, UnreportedPositionHasNothingInTrouble) {
    EXPECT_TRUE(Ask(pos, WHITE) == NOTHING);
    EXPECT_TRUE(Ask(pos, BLACK) == NOTHING);
    // A position whose key is 0 finds the empty slots holding no square.
    POSITION posZero = PositionWithSig(1);
    // A8 has square code 0. If an empty slot were read as naming square 0, this rook would show up
    // as black trouble.
    Place(posZero, A8, BLACK_ROOK);
    EXPECT_TRUE(Ask(posZero, BLACK) == NOTHING);
}

TEST_F(PositionCache, EnpriseReportsCountPerPosition) {
    StoreEnprisePiece(&pos, F3);
    // One report is not enough to forbid standing pat: the knight's 300 shows in the after-null
    // value, while the despite-move value stays 0 until the second report.
    Answers once = {F3, ILLEGAL_SQUARE, TRUE, 0, 300};
    EXPECT_TRUE(Ask(pos, WHITE) == once);
    EXPECT_TRUE(Ask(pos, BLACK) == NOTHING);
    StoreEnprisePiece(&pos, F3);
    Answers twice = {F3, ILLEGAL_SQUARE, FALSE, 300, 300};
    EXPECT_TRUE(Ask(pos, WHITE) == twice);
    // The piece reported last is the one that counts.
    StoreEnprisePiece(&pos, D1);
    // The count belongs to the side and not to the square. D1 is reported once here, yet it
    // inherits the two reports of F3 and counts with its full 500 in both values.
    Answers rook = {D1, ILLEGAL_SQUARE, FALSE, 500, 500};
    EXPECT_TRUE(Ask(pos, WHITE) == rook);
    EXPECT_TRUE(Ask(pos, BLACK) == NOTHING);
}

TEST_F(PositionCache, TrappedPieceAloneForbidsStandingPat) {
    StoreTrappedPiece(&pos, C6);
    Answers trapped = {ILLEGAL_SQUARE, C6, FALSE, 300, 300};
    EXPECT_TRUE(Ask(pos, BLACK) == trapped);
    EXPECT_TRUE(Ask(pos, WHITE) == NOTHING);
    // Trouble is the larger of the trapped piece and a piece en prise often enough.
    StoreEnprisePiece(&pos, D8);
    EXPECT_EQ(ValueOfMaterialInTroubleAfterNull(&pos, BLACK), 975u);
    EXPECT_EQ(ValueOfMaterialInTroubleDespiteMove(&pos, BLACK), 300u);
    StoreEnprisePiece(&pos, D8);
    EXPECT_EQ(ValueOfMaterialInTroubleDespiteMove(&pos, BLACK), 975u);
    EXPECT_EQ(GetTrappedPiece(&pos, BLACK), static_cast<COOR>(C6)) << "an en-prise report keeps the trapped piece";
}

TEST_F(PositionCache, ReportsOfBothSidesLiveSideBySide) {
    StoreEnprisePiece(&pos, F3);
    StoreTrappedPiece(&pos, C6);
    StoreTrappedPiece(&pos, D1);
    // The despite-move value 500 is the trapped rook; F3, reported once, adds nothing to it, and
    // the after-null value is max(300, 500).
    EXPECT_TRUE(Ask(pos, WHITE) == (Answers{F3, D1, FALSE, 500, 500}));
    EXPECT_TRUE(Ask(pos, BLACK) == (Answers{ILLEGAL_SQUARE, C6, FALSE, 300, 300}));
}

TEST_F(PositionCache, AnotherPositionInTheSameSlotWipesBothSides) {
    // The same low key word (signature bits 1 to 32) and another high word:
    // bit 40 changes the key's tag byte, bit 50 leaves it as it is.
    for (const uint32_t uBit : {40u, 50u}) {
        SCOPED_TRACE(uBit);
        InitializePositionHashSystem();
        StoreEnprisePiece(&pos, F3);
        StoreTrappedPiece(&pos, C6);
        POSITION posOther = pos;
        posOther.u64NonPawnSig ^= 1ull << uBit;
        EXPECT_TRUE(Ask(posOther, WHITE) == NOTHING);
        EXPECT_TRUE(Ask(posOther, BLACK) == NOTHING);
        StoreEnprisePiece(&posOther, D8);
        EXPECT_TRUE(Ask(pos, WHITE) == NOTHING);
        EXPECT_TRUE(Ask(pos, BLACK) == NOTHING);
        // The trapped C6 does not come along: with it, standing pat would be FALSE and the
        // despite-move value 300.
        EXPECT_TRUE(Ask(posOther, BLACK) == (Answers{D8, ILLEGAL_SQUARE, TRUE, 0, 975}));

        // A trapped report for another position wipes as well.
        StoreTrappedPiece(&pos, F3);
        EXPECT_TRUE(Ask(posOther, BLACK) == NOTHING);
        EXPECT_TRUE(Ask(pos, WHITE) == (Answers{ILLEGAL_SQUARE, F3, FALSE, 300, 300}));
    }
}

TEST_F(PositionCache, SideToMoveTakesNoPartInTheKey) {
    StoreEnprisePiece(&pos, F3);
    StoreEnprisePiece(&pos, F3);
    POSITION posOtherSide = pos;
    posOtherSide.u64NonPawnSig ^= 1;
    posOtherSide.uToMove ^= 1;
    EXPECT_TRUE(Ask(posOtherSide, WHITE) == (Answers{F3, ILLEGAL_SQUARE, FALSE, 300, 300}));
    // The pawn signature counts like the rest.
    POSITION posPawns = pos;
    posPawns.u64PawnSig = 2;
    EXPECT_TRUE(Ask(posPawns, WHITE) == NOTHING);
}

TEST_F(PositionCache, EnpriseCountWrapsAfter255) {
    // The count behaves as an 8-bit number: report 256 brings it back to 0 and the knight drops
    // out of the values, and report 257 makes it 1, which again gives 300 after a null move.
    for (int i = 0; i < 256; i++) StoreEnprisePiece(&pos, F3);
    EXPECT_EQ(SideCanStandPat(&pos, WHITE), TRUE);
    EXPECT_EQ(ValueOfMaterialInTroubleAfterNull(&pos, WHITE), 0u);
    StoreEnprisePiece(&pos, F3);
    EXPECT_EQ(ValueOfMaterialInTroubleAfterNull(&pos, WHITE), 300u);
}

TEST_F(PositionCache, ReportsOfNoPieceAreIgnored) {
    // The first three codes lie off the board, and 0xFF is also beyond the 128 entries of
    // rgSquare; A1 is a real square that SetUp leaves empty.
    for (COOR c : {static_cast<COOR>(ILLEGAL_SQUARE), static_cast<COOR>(0x7F), static_cast<COOR>(0xFF),
                   static_cast<COOR>(A1)}) {
        StoreEnprisePiece(&pos, c);
        StoreTrappedPiece(&pos, c);
    }
    EXPECT_TRUE(Ask(pos, WHITE) == NOTHING);
    EXPECT_TRUE(Ask(pos, BLACK) == NOTHING);
}

TEST_F(PositionCache, ValuesComeFromTheCurrentBoard) {
    StoreTrappedPiece(&pos, E1);
    EXPECT_EQ(ValueOfMaterialInTroubleDespiteMove(&pos, WHITE), 32767u);
    // The later trapped report replaces the king's, so the value drops from 32767 to a pawn's 100
    // instead of staying at the larger.
    StoreTrappedPiece(&pos, E4);
    EXPECT_EQ(ValueOfMaterialInTroubleDespiteMove(&pos, WHITE), 100u);
}

}  // namespace
