// Knights, bishops, rooks and queens.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"

// Runs the piece evaluators one at a time and compares what they add with sums worked out by hand.
// For knights, bishops and rooks, RunEvaluator first calls PrepareForPieces, which fills the pawn
// slot and zeroes the running totals, so the totals afterwards are the evaluator's own work. The
// queen's score also depends on what the earlier evaluators recorded, so QueenTerm runs minors and
// rooks first and returns a difference. Position and slot are reused from row to row, each
// preparation resetting them.
struct PIECE_CASE {
    const char *szFen;
    // Must hold a piece of the kind the evaluator expects; its colour selects which side's totals
    // are compared.
    COOR cPiece;
    int32_t iScore;
    int32_t iTropism;
    const char *szWhy;
};

// Runs one evaluator on a prepared position; returns what it added to its side's score and tropism.
static void RunEvaluator(const PIECE_CASE &c, void (*pfn)(POSITION *, COOR, PAWN_HASH_ENTRY *), POSITION *pos,
                         PAWN_HASH_ENTRY *pSlot) {
    // ASSERT_TRUE leaves just this helper: a refused FEN skips its row and the calling loop goes
    // on.
    ASSERT_TRUE(PositionFromFen(pos, c.szFen)) << c.szFen;
    PrepareForPieces(pos, pSlot);
    pfn(pos, c.cPiece, pSlot);
    uint32_t uColor = PIECE_COLOR(pos->rgSquare[c.cPiece].pPiece);
    EXPECT_EQ(pos->iScore[uColor], c.iScore) << c.szFen << ": " << c.szWhy;
    EXPECT_EQ(pos->iTropism[uColor], c.iTropism) << c.szFen << ": " << c.szWhy;
}

TEST(PieceEval, Knights) {
    // First row: 8 - 18 + 6 + 10 = 6, and tropism 9 + 11 + 22 = 42. The a1 and a8 rows are colour
    // mirrors and must agree on -42.
    static const PIECE_CASE CASES[] = {
        {"4k3/8/8/4N3/3P1P2/8/8/6K1 w - -", E5, 6, 42,
         "centre 8, two pawns -18, open file 6, eight squares 10; tropism 9, outpost with two supporters 11 + 22"},
        {"4k3/2b5/8/4N3/3P4/8/8/6K1 w - -", E5, -14, 38,
         "one supporter and a dark-square bishop: half of 7 + 22 taken from the score"},
        {"k7/8/4p3/3pN3/3P4/8/8/6K1 w - -", E5, 5, 22,
         "in front of the backward e6 pawn on a file without own pawns: 6 twice; c4 is covered"},
        {"4k3/8/8/8/8/8/1P6/N3K3 w - -", A1, -42, 0, "corner knight: no supporting squares behind it, two squares"},
        {"n3k3/1p6/8/8/8/8/8/4K3 b - -", A8, -42, 0, "the same for black"},
        {"4k3/8/8/8/8/8/8/3K3N w - -", H1, -48, 0, "h1 without pawns (-30): a supporting square would lie off the board"},
    };
    POSITION pos;
    PAWN_HASH_ENTRY slot;
    for (const PIECE_CASE &c : CASES) RunEvaluator(c, EvalKnight, &pos, &slot);
}

TEST(PieceEval, BishopInStartPosition) {
    // 16 - 6 + 15 - 13 - 6 = 6.
    static const PIECE_CASE CASES[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", C1, 6, 0,
         "16, b2 d2 f2 h2 transient -6, closed 15, two own pawns that can move count as squares: -13, -6"},
    };
    POSITION pos;
    PAWN_HASH_ENTRY slot;
    for (const PIECE_CASE &c : CASES) RunEvaluator(c, EvalBishop, &pos, &slot);
    // One, although four white minors are at home: the count starts at zero and the c1 bishop is
    // the one piece evaluated.
    EXPECT_EQ(pos.uMinorsAtHome[WHITE], 1u);
}

TEST(PieceEval, Rooks) {
    // The second and third rows differ in the king's square: 8 + 33 - 31 - 15 - 40 = -45 when shut
    // in, 8 + 33 - 22 = 19 otherwise. In the last two, mobility 22 scales to 24 at 9/8 but to 2 at
    // 1/8, which is the drop from 100 to 78.
    static const PIECE_CASE CASES[] = {
        {"3k4/8/8/8/8/8/8/K2R4 b - -", D1, 110, 0,
         "open file with the king on it 24, no pawns 55, thirteen squares at 9/8: 23, seven in a row 8"},
        {"k7/8/8/8/8/8/6PP/6KR w - -", H1, -45, 0,
         "shut in by the king: friend file 8, behind passer 0, pawns 33, no squares -31 -15, -40"},
        {"k7/8/8/8/8/8/6PP/4K2R w - -", H1, 19, 0, "king on e1: two squares -22 + 0, no shut-in penalty"},
        {"7k/8/8/8/3R4/8/8/K7 w - -", D4, 100, 0, "fourteen squares at 9/8 against a bare king: 24"},
        {"6qk/7q/7q/8/3R4/8/8/K7 w - -", D4, 78, 0, "the same against three queens: 1/8 of 22"},
    };
    POSITION pos;
    PAWN_HASH_ENTRY slot;
    for (const PIECE_CASE &c : CASES) RunEvaluator(c, EvalRook, &pos, &slot);
    // The loop's later rows have reset cTrapped to ILLEGAL_SQUARE, so the shut-in row is run again
    // before reading it.
    RunEvaluator(CASES[1], EvalRook, &pos, &slot);
    EXPECT_EQ(pos.cTrapped[WHITE], H1);
}

// Evaluates minors and rooks in the driver's order, then the queen; returns what the queen added.
static int32_t QueenTerm(const char *szFen, COOR cQueen) {
    POSITION pos;
    PAWN_HASH_ENTRY slot;
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(PositionFromFen(&pos, szFen));
    PrepareForPieces(&pos, &slot);
    uint32_t uOrder[2] = {pos.uToMove, FLIP(pos.uToMove)};
    for (uint32_t c : uOrder) {
        // Entry 0 of the piece list is the king, so the walk starts at 1.
        for (uint32_t u = 1; u < pos.uPieceCount[c][0]; u++) {
            COOR sq = pos.cPieceList[c][u];
            if (IS_KNIGHT(pos.rgSquare[sq].pPiece)) EvalKnight(&pos, sq, &slot);
            if (IS_BISHOP(pos.rgSquare[sq].pPiece)) EvalBishop(&pos, sq, &slot);
        }
    }
    // Rooks wait for a second pass, after the minors of both sides.
    for (uint32_t c : uOrder) {
        for (uint32_t u = 1; u < pos.uPieceCount[c][0]; u++) {
            COOR sq = pos.cPieceList[c][u];
            if (IS_ROOK(pos.rgSquare[sq].pPiece)) EvalRook(&pos, sq, &slot);
        }
    }
    uint32_t uColor = PIECE_COLOR(pos.rgSquare[cQueen].pPiece);
    // The total already holds minors and rooks; subtracting it leaves the queen's share.
    int32_t iBefore = pos.iScore[uColor];
    EvalQueen(&pos, cQueen, &slot);
    return pos.iScore[uColor] - iBefore;
}

// The penalty for an early queen reads the count of minors at home, which the minor evaluators
// fill. On d3 the sum is -33 + 12 + 8 = -13.
TEST(PieceEval, QueenOutEarly) {
    // On d1 with every minor at home: no early penalty, no square to go to.
    EXPECT_EQ(QueenTerm("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", D1), -30);
    // On d3: -33 for four minors at home, thirteen squares 12, d7 next to the black king 8.
    EXPECT_EQ(QueenTerm("rnbqkbnr/pppppppp/8/8/8/3Q4/PPPPPPPP/RNB1KBNR w KQkq -", D3), -13);
}
