// The board diagram, the position dump and the consistency check.
#include <gtest/gtest.h>

#include <string>

#include "control/main.h"
#include "moves_support.h"
#include "position/dump.h"
#include "position/move.h"
#include "position/sig.h"
#include "position_support.h"

namespace {

// Checks the text drawn from a position, the consistency check over its redundant data and the
// comparison of two positions. Output is gathered through CaptureTrace, and its form depends on
// the global g_Options.fXboard, which a test has to put back. The consistency check runs in two
// modes: with TRUE it returns FALSE on a fault, with FALSE it panics and ends the process, so the
// failing calls of that kind run in a child process. Positions come from the FEN reader, and the
// damage cases change one freshly read position each.
class Dump : public testing::Test {
  protected:
    static void SetUpTestSuite() { InitializePositionTables(); }
};

const char *START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST_F(Dump, EmptyBoardDiagram) {
    // A zeroed POSITION has piece code 0 on its squares, which draws as an empty board. Its lists
    // and signatures are not set up, so it suits the drawing code only.
    POSITION pos = {};
    // A cell is four characters and a bar. Dark squares are filled with colons.
    const std::string sLight = "    |", sDark = "::::|";
    std::string sExpected = "    0x00 0x01 0x02 0x03 0x04 0x05 0x06 0x07\n"
                            "   +---------------------------------------+\n";
    for (int r = 0; r < 8; r++) {
        char szRank[8], szIndex[8];
        snprintf(szRank, sizeof(szRank), " %d |", 8 - r);
        // The row index is the rank's first square: row 3 is rank 5 and prints 0x30. With its
        // blank and line end this takes 6 characters, so it fits the buffer of 8.
        snprintf(szIndex, sizeof(szIndex), " 0x%d0\n", r);
        sExpected.append(szRank);
        // Row 0 is rank 8 and a8 is light, so an even sum of row and file means a light square
        // here.
        for (int f = 0; f < 8; f++) sExpected.append(((r + f) % 2 == 0) ? sLight : sDark);
        sExpected.append(szIndex);
    }
    sExpected += "   +---------------------------------------+\n"
                 "     A    B    C    D    E    F    G    H\n\n";
    EXPECT_EQ(DrawTextBoardFromPosition(&pos), sExpected);
}

TEST_F(Dump, StartPositionDiagram) {
    POSITION pos = PositionFromFen(START);
    const std::string s = DrawTextBoardFromPosition(&pos);
    // The leading and trailing line breaks pin the whole line. The two letters of a piece stand in
    // the middle of the cell, and the fill around them still shows the square's colour.
    EXPECT_NE(s.find("\n 8 | *r |:*n:| *b |:*q:| *k |:*b:| *n |:*r:| 0x00\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\n 6 |    |::::|    |::::|    |::::|    |::::| 0x20\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\n 1 |:.R:| .N |:.B:| .Q |:.K:| .B |:.N:| .R | 0x70\n"), std::string::npos) << s;
    // The frames span the eight cells; each rank line adds the index of its first square.
    size_t uStart = s.find('\n') + 1;
    // Counting starts after the heading line: frame, eight ranks, frame. A frame is 3 + 1 + 39 + 1
    // = 44 characters. A rank line is 4 for the label, 8 * 5 for the cells and 5 for the index,
    // which makes 49.
    for (int i = 0; i < 10; i++) {
        const size_t uEnd = s.find('\n', uStart);
        EXPECT_EQ(uEnd - uStart, (i == 0 || i == 9) ? 44u : 49u) << s.substr(uStart, uEnd - uStart);
        uStart = uEnd + 1;
    }
}

TEST_F(Dump, PositionDumpByInterfaceMode) {
    POSITION pos = PositionFromFen(START);
    // The option is shared by the whole process, so it is saved here and restored at the end, or
    // later tests would run in the wrong mode.
    const FLAG fSaved = g_Options.fXboard;
    g_Options.fXboard = TRUE;
    // In this mode the dump is a single line that opens with a semicolon. The last number is 0
    // although START says 1, because the writer does not keep the full-move number.
    EXPECT_EQ(CaptureTrace([&] { DumpPosition(&pos); }),
              "; PositionToFen(pos): rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0\n");
    g_Options.fXboard = FALSE;
    // Without the option the FEN line is followed by two blank lines, the diagram and one more
    // line end.
    EXPECT_EQ(CaptureTrace([&] { DumpPosition(&pos); }),
              std::string("FEN: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 0\n\n\n") +
                  DrawTextBoardFromPosition(&pos) + "\n");
    g_Options.fXboard = fSaved;
}

// Every FEN the reader takes, and every position reached by making moves, is consistent.
TEST_F(Dump, ConsistentPositionsPass) {
    for (const std::string &s : VariedLegalFens()) {
        POSITION pos = PositionFromFen(s);
        // The reporting mode runs first: a bad position stops the test here with its FEN, before
        // the second call could panic and end the whole program.
        ASSERT_TRUE(VerifyPositionConsistency(&pos, TRUE)) << s;
        ASSERT_TRUE(VerifyPositionConsistency(&pos, FALSE)) << s;
    }
}

TEST_F(Dump, EachDamageHasItsMessage) {
    // The damage functions capture nothing, which lets the lambdas convert to plain function
    // pointers. szMessage labels the row in the test output when an expectation fails.
    struct CASE {
        const char *szFen;
        void (*damage)(POSITION *);
        const char *szMessage;
    };
    const CASE cases[] = {
        {START, [](POSITION *p) { p->u64NonPawnSig ^= 2; }, "Main signature mismatch"},
        {START, [](POSITION *p) { p->u64PawnSig ^= 2; }, "Pawn signature mismatch"},
        {START,
         [](POSITION *p) {
             p->cEpSquare = E4;
             // The signature is recomputed so that it agrees with the new square. What remains
             // wrong is the square itself, since e4 is not on rank 3 or 6.
             p->u64NonPawnSig = ComputeSig(p);
         },
         "Invalid enpassant square"},
        {START, [](POSITION *p) { p->iMaterialBalance[WHITE] += 1; }, "Material balance for white != -Material balance for black"},
        {START, [](POSITION *p) { p->fCastled[WHITE] = TRUE; }, "White castled already and can still castle"},
        {START, [](POSITION *p) { p->fCastled[BLACK] = TRUE; }, "Black castled already and can still castle"},
        {START, [](POSITION *p) { p->cPawnList[WHITE][3] = E1; }, "Pawn list points to non-pawn square on board"},
        {START, [](POSITION *p) { p->rgSquare[p->cPawnList[WHITE][2]].uListIndex = 5; },
         "Square pointed to by pawn list doesn't point back"},
        {START, [](POSITION *p) { p->cPieceList[BLACK][4] = 0x200; }, "Piece list points to non-piece square on board"},
        {START, [](POSITION *p) { p->rgSquare[p->cPieceList[BLACK][4]].uListIndex = 2; },
         "Square pointed to by the non-piece list doesn't point back"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
         [](POSITION *p) {
             // The rook and king trade list slots and both back indices follow, so list and board
             // still agree. The only rule broken is that slot 0 belongs to the king.
             p->cPieceList[WHITE][0] = A1;
             p->cPieceList[WHITE][1] = E1;
             p->rgSquare[A1].uListIndex = 0;
             p->rgSquare[E1].uListIndex = 1;
         },
         "Non-king piece in 0th position of list"},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", [](POSITION *p) { p->cPieceList[WHITE][1] = E8; p->rgSquare[E8].uListIndex = 1; },
         "Invalid piece sitting in non-pawn list entry"},
        {START, [](POSITION *p) { p->uPawnMaterial[BLACK] -= 100; p->iMaterialBalance[BLACK] -= 100; p->iMaterialBalance[WHITE] += 100; },
         "Counted pawn material != expected material sum"},
        {START, [](POSITION *p) { p->uPieceCount[WHITE][KNIGHT] = 3; p->uPieceCount[WHITE][BISHOP] = 1; },
         "Counted piece material != expected material sum"},
        {START, [](POSITION *p) { p->uPieceCount[WHITE][0] = 15; }, "Total army material != expected material sum"},
        {START, [](POSITION *p) { p->uLightSqBishopCount[BLACK] = 3; }, "More white square bishops than total bishop count"},
        {START, [](POSITION *p) { p->rgSquare[E4].pPiece = 0x13; }, "Strange bits flipped in board square"},
        // A pawn on the board that no list entry names, with an index past the count.
        {START,
         [](POSITION *p) {
             p->rgSquare[E4].pPiece = WHITE_PAWN;
             // The eight listed pawns use indices 0 to 7, so the extra one gets 8. Recomputing the
             // pawn signature keeps the signature test from being what fails.
             p->rgSquare[E4].uListIndex = p->uPawnCount[WHITE];
             p->u64PawnSig = ComputePawnSig(p);
         },
         "More pawns on board than accounted for in pawn material"},
        {START,
         [](POSITION *p) {
             p->rgSquare[E4].pPiece = WHITE_KNIGHT;
             // The total at index 0 counts the king too, so it is 8 here and the new knight lies
             // one past the last entry in use.
             p->rgSquare[E4].uListIndex = p->uPieceCount[WHITE][0];
             p->u64NonPawnSig = ComputeSig(p);
         },
         "More pieces on board than accounted for in piece material"},
        {START,
         [](POSITION *p) {
             p->rgSquare[E4].pPiece = WHITE_KNIGHT;
             // Index 3 is within the count, but that list entry names another white piece. The
             // fault is that the entry does not lead back to e4.
             p->rgSquare[E4].uListIndex = 3;
             p->u64NonPawnSig = ComputeSig(p);
         },
         "Extra pieces on board that are not accounted for"},
    };
    for (const CASE &c : cases) {
        POSITION pos = PositionFromFen(c.szFen);
        // This shows that the undamaged position passes, so the failure that follows must come
        // from the damage.
        ASSERT_TRUE(VerifyPositionConsistency(&pos, TRUE));
        c.damage(&pos);
        EXPECT_FALSE(VerifyPositionConsistency(&pos, TRUE)) << c.szMessage;
        // The panicking call runs in a child process. The pattern asks for panic code 0x2, two
        // hexadecimal values and two null pointers, which glibc prints as (nil).
        EXPECT_EXIT(VerifyPositionConsistency(&pos, FALSE), testing::ExitedWithCode(255),
                    std::string("Quorvel PANIC 0x2 \\(0x[0-9a-f]+, 0x[0-9a-f]+, \\(nil\\), \\(nil\\)\\)"))
            << c.szMessage;
    }
}

TEST_F(Dump, PositionsAreEquivalentComparesStateAndBoard) {
    POSITION a = PositionFromFen(START), b = a;
    EXPECT_TRUE(PositionsAreEquivalent(&a, &b));
    b.uFiftyMoveCount++;
    EXPECT_FALSE(PositionsAreEquivalent(&a, &b));
    // Starting again from a copy leaves the castled flag as the only difference.
    b = a;
    b.fCastled[BLACK] = TRUE;
    EXPECT_FALSE(PositionsAreEquivalent(&a, &b));
    // A move and its take-back reorder the lists but leave an equivalent position.
    auto ctx = LightContext("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    // This is a full copy, since making the move changes the position inside the context.
    const POSITION sBefore = ctx->sPosition;
    const MOVE mv = FindMove(ctx.get(), "e5f7");
    // The knight on e5 takes the pawn on f7, so the take-back has to put a captured pawn back as
    // well. If the move were refused there would be nothing to undo, hence the assertion.
    ASSERT_TRUE(MakeMove(ctx.get(), mv));
    EXPECT_FALSE(PositionsAreEquivalent(&sBefore, &ctx->sPosition));
    UnmakeMove(ctx.get(), mv);
    EXPECT_TRUE(PositionsAreEquivalent(&sBefore, &ctx->sPosition));
}

}  // namespace
