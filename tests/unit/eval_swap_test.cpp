// The exchange table and the trade classes.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "eval/evalint.h"
#include "eval_support.h"

// Attacker-set bits.
static constexpr uint32_t P = 16, M = 8, R = 4, Q = 2, K = 1;

// One lookup in the exchange table: the piece on the square and the sets of white and black pieces
// bearing on it.
struct SWAP_CASE {
    PIECE pc;
    // A set is a sum of the bits above: 5 is rook and king, 3 is queen and king, 31 is all five.
    uint32_t uWhite;
    uint32_t uBlack;
    // Counted from White's side: winning a black piece is positive, losing a white one negative.
    int32_t iExpected;
    const char *szWhat;
};

TEST(SwapTable, Examples) {
    EnsureEvalTables();
    // Traced by value: the queen takes a rook (5) and is lost to the king (9), giving -4; a pawn
    // takes a queen (9) and is lost to a pawn (1), giving 8.
    static const SWAP_CASE CASES[] = {
        {WHITE_KNIGHT, P, 0, 1, "defended white knight, not attacked: the spare defender"},
        {WHITE_KNIGHT, 0, P, -3, "undefended white knight taken by a pawn"},
        {BLACK_ROOK, Q, K, -4, "queen takes the rook, the king takes the queen back"},
        {BLACK_ROOK, Q | R, K, 6, "rook takes, the king may not recapture while the queen attacks"},
        {EMPTY, 5, 3, 1, "empty square: sign of w - b"},
        {EMPTY, 3, 5, -1, "empty square: sign of w - b"},
        {EMPTY, 12, 12, 0, "empty square, equal sets"},
        {1, 31, 0, 1, "the unused code behaves like an empty square"},
        {WHITE_PAWN, 0, 0, 0, "nobody attacks"},
        {BLACK_QUEEN, P, 0, 9, "a pawn takes an undefended queen"},
        {BLACK_QUEEN, P, P, 8, "pawn takes queen, pawn takes pawn back"},
        {WHITE_KNIGHT, M, M, 0, "minor for minor"},
        {BLACK_KING, M, 0, 127, "capturing a king is capped at 127"},
        {WHITE_ROOK, 0, K, -5, "the king takes an undefended rook"},
        {WHITE_ROOK, P, K, 1, "the king may not take a defended rook"},
    };
    for (const SWAP_CASE &c : CASES) {
        // White's set is the second index and Black's the third; swapping them asks about the
        // other colour.
        EXPECT_EQ(g_SwapTable[c.pc][c.uWhite][c.uBlack], c.iExpected) << c.szWhat;
    }
}

TEST(SwapTable, ColourSymmetricAndBounded) {
    EnsureEvalTables();
    for (PIECE pc = 0; pc < SWAP_TABLE_PIECES; pc++) {
        for (uint32_t w = 0; w < ATTACKER_SETS; w++) {
            for (uint32_t b = 0; b < ATTACKER_SETS; b++) {
                int32_t e = g_SwapTable[pc][w][b];
                // The two colours of a piece differ in the lowest bit of the code. Codes below
                // BLACK_PAWN carry no colour and mirror to themselves.
                PIECE pcMirror = (pc < BLACK_PAWN) ? pc : (pc ^ 1);
                // Swapping piece colour and both sets must negate the result. For an empty square
                // with equal sets this forces zero.
                EXPECT_EQ(e, -g_SwapTable[pcMirror][b][w]) << pc << " " << w << " " << b;
                EXPECT_LE(e, 127);
                // The lower limit is -127, not -128, so that each entry's negation is also in
                // range.
                EXPECT_GE(e, -127);
            }
        }
    }
}

struct TRADE_CASE {
    const char *szFen;
    // The side passed to TradeClass as the one ahead; it need not be the side to move, as in the
    // row with a knight against a bare king.
    uint32_t uRicher;
    uint32_t uClass;
};

TEST(TradeClass, Examples) {
    static const TRADE_CASE CASES[] = {
        {"4k3/8/3nbn2/8/8/8/8/3QK3 w - -", WHITE, 2},  // queen against three minors: wraps to the top class
        {"3rk3/8/8/8/8/8/8/3QK3 w - -", WHITE, 2},     // queen against rook
        {"3nk3/8/8/8/8/8/8/3RK3 w - -", WHITE, 0},     // rook against knight
        {"3rk3/8/8/8/8/8/8/2NBK3 w - -", WHITE, 0},    // two minors against a rook
        {"3rk3/8/8/8/8/8/8/2NRK3 w - -", WHITE, 2},    // an extra knight
        {"4k3/8/8/8/8/8/8/3NK3 b - -", WHITE, 2},      // a knight against a bare king
        {"4k3/qq6/8/8/8/8/8/3QK3 b - -", BLACK, 2},     // a queen up
        {"3rk3/3r4/8/8/8/8/8/3QK3 b - -", BLACK, 0},   // two rooks against a queen
    };
    POSITION pos;
    for (const TRADE_CASE &c : CASES) {
        // Stops the whole test at a refused FEN, since pos would not hold the row's position.
        ASSERT_TRUE(PositionFromFen(&pos, c.szFen)) << c.szFen;
        EXPECT_EQ(TradeClass(&pos, c.uRicher), c.uClass) << c.szFen;
    }
}
